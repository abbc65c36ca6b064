#pragma once
// A table file on disk: read whole once, then written piece by piece where records or memos
// change. The file is opened for writing only at the first write, so that tables on read-only
// media can still be read.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace p2q::px {

// The whole file, with room reserved for a quarter more (at least 1 MB), so that the first blocks
// a session appends do not copy the whole file in memory. Fails with Error(Io) naming
// `display_name` when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path, const std::string& display_name);

// Writes a whole new file: into a copy beside it first, renamed over `path` once complete, so that
// no half-written file is ever left under the name. Fails with Error(Io) naming `display_name`.
void WriteNewFile(const std::filesystem::path& path, std::string_view bytes, const std::string& display_name);

class TableFile {
public:
    TableFile(std::filesystem::path path, std::string display_name);

    // Writes `bytes` at `offset` (growing the file when it lies beyond its end). Fails with Error(Io)
    // naming the file and the system's reason.
    void WriteAt(std::uint64_t offset, std::string_view bytes);
    // Hands what was written to the system, so that another reader sees it at once.
    void Flush();
    // Cuts or extends the file to `size` bytes.
    void Resize(std::uint64_t size);

    const std::filesystem::path& Path() const { return path_; }
    const std::string& DisplayName() const { return display_name_; }

private:
    void OpenForWriting();
    [[noreturn]] void Fail(const char* chinese, const char* what) const;

    std::filesystem::path path_;
    std::string display_name_;
    std::fstream stream_;
};

}  // namespace p2q::px
