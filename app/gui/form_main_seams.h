#pragma once
// The seams of the main window (FormMainSeams, app/form_main_common.h) bound to Qt's dialogs.

#include "app/form_main_common.h"

namespace p2q {

// The platform's dialogs, this machine's drives and the executable's folder; no import command and
// no detection (the program binds those).
FormMainSeams PlatformSeams();

}  // namespace p2q
