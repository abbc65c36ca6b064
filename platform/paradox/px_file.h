#pragma once
// A table file on disk: read whole once, then written piece by piece where records or memos
// change. The file is opened for writing only at the first write, so that tables on read-only
// media can still be read.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fs/growing_bytes.h"

namespace p2q::px {

// The whole file, in bytes that grow in place as blocks are appended. Fails with Error(Io) naming
// `display_name` when it cannot be read.
GrowingBytes ReadWholeFile(const std::filesystem::path& path, const std::string& display_name);

// The first `most` bytes of the file (all of a shorter one). Fails like ReadWholeFile.
std::string ReadFileStart(const std::filesystem::path& path, const std::string& display_name, std::size_t most);

// Writes a whole new file: into a copy beside it first, renamed over `path` once complete, so that
// no half-written file is ever left under the name. Fails with Error(Io) naming `display_name`.
// `turn`, when given, is called between pieces of a few megabytes (a window stays answering while
// a large table is written); what it throws leaves no copy behind and goes on to the caller.
void WriteNewFile(const std::filesystem::path& path, std::string_view bytes, const std::string& display_name,
                  const std::function<void()>& turn = {});

// WriteNewFile in its two steps: the copy written beside the file, then renamed over it. A copy
// that is not put in place is removed when its NewFile goes.
class NewFile {
public:
    NewFile() = default;
    // Writes the copy; fails, and leaves no copy, as WriteNewFile does.
    static NewFile Write(const std::filesystem::path& path, std::string_view bytes, const std::string& display_name,
                         const std::function<void()>& turn = {});
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Renames the copy over the file. Fails with Error(Io) naming it; the copy is removed then.
    void PutInPlace();

private:
    void Remove() noexcept;

    std::filesystem::path path_;
    std::filesystem::path temp_;  // empty once put in place or removed
    std::string display_name_;
};

class TableFile {
public:
    TableFile(std::filesystem::path path, std::string display_name);
    TableFile(TableFile&& other) noexcept;
    TableFile& operator=(TableFile&& other) noexcept;
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    ~TableFile();

    // Writes `bytes` at `offset` (growing the file when it lies beyond its end), handed to the
    // system at once so that another reader sees it. Fails with Error(Io) naming the file and the
    // system's reason.
    void WriteAt(std::uint64_t offset, std::string_view bytes);
    // Hands what was written to the system where it is still held back (nothing to do where every
    // write goes to the system as it is made).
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
#ifdef _WIN32
    std::fstream stream_;
#else
    // Positioned writes: one system call per write, no seek and no stream buffer to flush.
    int fd_ = -1;
#endif
};

}  // namespace p2q::px
