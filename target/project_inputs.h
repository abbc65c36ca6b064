#pragma once
// The checks of the save path and the project number that come before anything of a project is
// created, on both routes: the project folder is the save path, "\" and the project number, so the
// save path must be an existing folder and the project number one folder name, never a path that
// leads elsewhere. Texts are system texts (code page 936).

#include <string>
#include <string_view>

namespace p2q {

// "请选择清单工程保存路径!" when `savePath` (a native system path) is empty or not an existing
// folder; empty when a project can be created in it.
std::string SavePathRefusal(std::string_view savePath);

// "请输入清单文件名（工程号）!" for an empty (or blank) number; a message naming the number and
// what is wrong when it cannot be one folder name: a separator, a drive, "." or "..", a character a
// file name cannot hold, a trailing blank or ".", a device name, more than 255 bytes. Empty when it
// is a good folder name.
std::string ProjectNumberRefusal(std::string_view projectNumber);

// The save path first, then the project number, as the legacy preparation checks them; empty when
// both are good.
std::string ProjectInputRefusal(std::string_view savePath, std::string_view projectNumber);

}  // namespace p2q
