#pragma once
// The file-open dialog of the main window's browse buttons.

#include <QString>
#include <optional>
#include <string>

#include "app/form_main_common.h"

namespace p2q {

// The dialog filter in Qt's form: each "description|pattern" pair becomes "description (pattern)",
// pairs separated by ";;"; a description that ends in its own patterns in brackets, as
// "PKPM工程量接口文件(*.tdb)", does not get them twice.
QString QtFileFilter(const std::string& filter);

// Shows the file-open dialog (several files may be selected) and returns the first chosen file as
// a system path, or nothing when the user cancelled.
std::optional<std::string> PickFile(const FileDialogRequest& request);

}  // namespace p2q
