#pragma once
// Replacing a file so that it is either untouched or fully rewritten: the new bytes go into a copy
// in the same folder, are flushed to the disk, and the copy is renamed over the original.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace p2q::jet {

// Writes `bytes` to `target` atomically. A symbolic link is followed: its target is replaced and
// the link stays. When `mustExist`, the original must be there and writable (a read-only or
// locked file is refused before anything is written), and the new file keeps its owner, group
// and mode; a file with hard links, or one whose owner a new copy cannot keep, is refused. Fails
// with Error(Io) naming the file and the system's reason; the original is then unchanged and no
// copy is left behind.
// `pump`, when given, is called between pieces of a large write.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, bool mustExist,
                         const std::function<void()>& pump = {});

}  // namespace p2q::jet
