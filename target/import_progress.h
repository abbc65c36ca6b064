#pragma once
// The progress window of the imports: caption "正在导入,请稍候...", base 1, no cancel button.
// Every step lets window messages through first, so the window stays painted and answers.

#include "platform/ui/ui.h"

namespace p2q {

class ImportProgress {
public:
    explicit ImportProgress(Ui& ui) : ui_(ui) {}
    ~ImportProgress() { Close(); }
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    // Opens the window with an empty label and `maximum`.
    void Open(long maximum);
    // Lets window messages through, then steps to `position`, showing it.
    void Step(long position);
    // Closes the window when it is open.
    void Close();

private:
    Ui& ui_;
    long maximum_ = 0;
    bool open_ = false;
};

}  // namespace p2q
