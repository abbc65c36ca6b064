/*
 * Drives the progress window through three kinds of ShowProgress call: open, step and close. Open
 * stores the maximum that later calls repeat, so it comes before Step.
 */
#include "target/import_progress.h"

#include <climits>
#include <string>

#include "platform/text/codepage.h"

namespace p2q {
namespace {

const std::string& Caption() {
    static const std::string caption = "正在导入,请稍候..."_cp;
    return caption;
}

// Where long is wider than int, larger counts stop at INT_MAX instead of wrapping.
int Clamp(long value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

void ImportProgress::Open(long maximum) {
    maximum_ = maximum;
    ui_.progress.ShowProgress(Caption(), "", 1, Clamp(maximum), 1, ProgressOpen);
    open_ = true;
}

void ImportProgress::Step(long position) {
    ui_.pump.ProcessMessages();
    ui_.progress.ShowProgress(Caption(), std::to_string(position), 1, Clamp(maximum_), Clamp(position), ProgressStep);
}

void ImportProgress::Close() {
    // Makes a second Close harmless, as when the destructor follows an explicit call.
    if (!open_) return;
    open_ = false;
    ui_.progress.ShowProgress(Caption(), "", 1, 1, Clamp(maximum_), ProgressClose);
}

}  // namespace p2q
