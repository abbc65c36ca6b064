#pragma once
// The drives of the Windows paths that the Quelo software uses, mapped to native folders. On
// Linux the software runs in a Wine prefix ($WINEPREFIX, default ~/.wine), whose links
// dosdevices/c: ... z: are its drives; a letter without a folder is a drive that is not there.

#include <map>
#include <string>
#include <string_view>

namespace p2q {

// Upper-case drive letter ('A' to 'Z') -> the drive's root folder as a system path.
using DriveMap = std::map<char, std::string>;

// The drives of the Wine prefix at `prefix` (a system path): every dosdevices/<letter>: that leads
// to a folder, with the link resolved. Empty when the prefix has no such folder; never fails.
DriveMap DriveMapFromWinePrefix(std::string_view prefix);

// The Wine prefix that the Quelo software runs in: $WINEPREFIX, else ~/.wine ("" when neither is
// known).
std::string DefaultWinePrefix();

// The drives of this machine: the default Wine prefix's on Linux, the present drive roots on
// Windows. Never fails.
DriveMap DefaultDriveMap();

// A Windows path ("D:\quelosoft\...") as a path on this platform: the drive's folder followed by
// the rest, separators made native. Text that names no drive of `drives` is returned unchanged.
std::string PathOnDrive(std::string_view windowsPath, const DriveMap& drives);

}  // namespace p2q
