#pragma once
// Paths as the Quelo software knows them: "C:\quelosoft\清单V15\用户文件". On Linux the software
// runs in a Wine prefix whose drives are folders (drive_map.h). The window shows and takes paths in
// this Windows form; a path becomes native only where files are touched.

#include <string>
#include <string_view>

#include "app/startup/drive_map.h"

namespace p2q {

// The Windows form of the native path `path` (a system path): the letter of the drive whose folder
// holds it (the most specific one where drive folders nest, as Z: holds all of "/"), ":\", and the
// rest with "\" between its parts; a drive's own folder gives "C:\". A link on the way is followed
// when only that puts the path on a drive. `path` unchanged when it is empty, relative, already in
// Windows form, or on no drive. Never fails.
std::string WindowsPathOf(std::string_view path, const DriveMap& drives);

// The native path of a path the user typed or chose: a Windows path on a drive of `drives` becomes
// the drive's folder and the rest; anything else (a native path, a relative one, a drive that is
// not there) is kept as it is. Never fails.
std::string NativePathOf(std::string_view typed, const DriveMap& drives);

// `text` with every occurrence of the native path `path` replaced by its Windows form: for texts
// of the data layers, which name the files they read by their native paths.
std::string WithWindowsPath(std::string text, std::string_view path, const DriveMap& drives);

}  // namespace p2q
