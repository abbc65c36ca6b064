#pragma once
// The progress window's one entry point, by its modes (1 open, 2 step, 4 close), the same for both
// faces: a face hands in whether its window is open and how it opens, steps and closes it.

#include <string>

#include "platform/ui/ui.h"

namespace p2q {

// Opens with the range maximum - base (none when below), steps and closes only an open window;
// false for a step or close without a window, for what the step returns, and for an unknown mode.
template <typename Open, typename Step, typename Close>
bool ShowProgressByMode(const std::string& caption, const std::string& label, int base, int maximum, int position,
                        int mode, bool windowOpen, Open&& open, Step&& step, Close&& close) {
    const int range = maximum - base > 0 ? maximum - base : 0;
    switch (mode) {
        case ProgressOpen:
            open(caption, range);
            return true;
        case ProgressStep:
            return windowOpen && step(label, base, position);
        case ProgressClose:
            if (!windowOpen) return false;
            close();
            return true;
        default:
            return false;
    }
}

}  // namespace p2q
