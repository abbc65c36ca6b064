/*
 * Reads table files and writes them in two ways. TableFile changes bytes inside an existing file
 * and opens it at the first write, so reading a table needs no write access. NewFile writes a full
 * copy beside the target and puts it in place as a second step; until then its destructor removes
 * the copy. TableFile uses a stream on Windows and a file descriptor elsewhere, and DataFile
 * relies on both behaving alike.
 */
#include "platform/paradox/px_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"
#include "platform/paradox/px_messages.h"
#include "platform/text/codepage.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace p2q::px {

GrowingBytes ReadWholeFile(const std::filesystem::path& path, const std::string& display_name) {
    // Opened at the end so that tellg gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw MakeError(ErrorKind::Io, display_name, "无法打开表文件"_cp, std::strerror(errno));
    const std::streamoff size = in.tellg();
    GrowingBytes bytes;
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        if (!in.read(bytes.data(), size)) throw MakeError(ErrorKind::Io, display_name, "无法读取表文件"_cp, "read failed");
    }
    return bytes;
}

std::string ReadFileStart(const std::filesystem::path& path, const std::string& display_name, std::size_t most) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MakeError(ErrorKind::Io, display_name, "无法打开表文件"_cp, std::strerror(errno));
    std::string bytes(most, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(most));
    // A file shorter than `most` sets the end and fail bits but not badbit, so it is no error;
    // gcount then gives the length.
    if (in.bad()) throw MakeError(ErrorKind::Io, display_name, "无法读取表文件"_cp, "read failed");
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void WriteNewFile(const std::filesystem::path& path, std::string_view bytes, const std::string& display_name,
                  const std::function<void()>& turn) {
    NewFile::Write(path, bytes, display_name, turn).PutInPlace();
}

NewFile NewFile::Write(const std::filesystem::path& path, std::string_view bytes, const std::string& display_name,
                       const std::function<void()>& turn) {
    // `turn` runs before each piece but the first: 10 MiB go out as three pieces with two calls.
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    NewFile file;
    file.path_ = path;
    file.temp_ = path;
    // The name is fixed for a target, so a leftover copy is overwritten, and two writes to one
    // path must not overlap.
    file.temp_ += ".p2q-new";
    file.display_name_ = display_name;
    std::ofstream out(file.temp_, std::ios::binary | std::ios::trunc);
    // The stream is marked bad before the first piece, so the loop is skipped and the error branch
    // runs as for a full disk.
    if (WriteFails("paradox-write")) {
        errno = ENOSPC;
        out.setstate(std::ios::badbit);
    }
    for (std::size_t at = 0; out && at < bytes.size(); at += kPiece) {
        if (at > 0 && turn) {
            try {
                turn();
            } catch (...) {
                out.close();  // an open file cannot be removed on Windows
                throw;        // the copy goes with `file`
            }
        }
        const std::string_view piece = bytes.substr(at, kPiece);
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    out.flush();
    if (!out) {
        // Saved first because close may change errno.
        const int error = errno;
        out.close();
        throw MakeError(ErrorKind::Io, display_name, "无法写入表文件"_cp, std::strerror(error));
    }
    return file;
}

// A non-empty temp_ means there is a copy to remove. It is emptied in `other` explicitly, as a
// moved-from path has no guaranteed content and would let both objects remove the file.
NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::exchange(other.temp_, {})), display_name_(std::move(other.display_name_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::move(other.path_);
        temp_ = std::exchange(other.temp_, {});
        display_name_ = std::move(other.display_name_);
    }
    return *this;
}

NewFile::~NewFile() { Remove(); }

// Also runs in the destructor, so a failed removal is ignored, not thrown.
void NewFile::Remove() noexcept {
    if (temp_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
    temp_.clear();
}

void NewFile::PutInPlace() {
    std::error_code code;
    if (WriteFails("paradox-rename")) code = std::make_error_code(std::errc::no_space_on_device);
    if (!code) ReplaceWithFile(temp_, path_, code);
    if (code) {
        Remove();
        throw MakeError(ErrorKind::Io, display_name_, "无法写入表文件"_cp, code.message());
    }
    // The copy is the table now; with temp_ empty the destructor leaves it alone.
    temp_.clear();
}

TableFile::TableFile(std::filesystem::path path, std::string display_name)
    : path_(std::move(path)), display_name_(std::move(display_name)) {}

namespace {

// A file marked read-only stays unchanged even for a user who could write it anyway.
bool MarkedReadOnly(const std::filesystem::path& path) {
    std::error_code code;
    const auto permissions = std::filesystem::status(path, code).permissions();
    using std::filesystem::perms;
    // A single write permission is enough to count as writable. If status fails the answer is
    // false, and the open that follows reports the cause.
    return !code && (permissions & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

}  // namespace

#ifdef _WIN32

TableFile::TableFile(TableFile&& other) noexcept = default;
TableFile& TableFile::operator=(TableFile&& other) noexcept = default;
TableFile::~TableFile() = default;

void TableFile::OpenForWriting() {
    if (stream_.is_open()) return;
    if (MarkedReadOnly(path_)) Fail("表文件是只读的，不能写入", "read-only");
    // Opening for reading and writing keeps the contents; `out` alone would truncate the file.
    stream_.open(path_, std::ios::in | std::ios::out | std::ios::binary);
    if (!stream_) Fail("无法打开表文件进行写入", std::strerror(errno));
}

void TableFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    OpenForWriting();
    stream_.seekp(static_cast<std::streamoff>(offset));
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream_) {
        // Without this the stream would refuse every later write.
        stream_.clear();
        Fail("写入表文件失败", std::strerror(errno));
    }
}

void TableFile::Flush() {
    if (!stream_.is_open()) return;
    stream_.flush();
    if (!stream_) {
        stream_.clear();
        Fail("写入表文件失败", std::strerror(errno));
    }
}

#else

TableFile::TableFile(TableFile&& other) noexcept
    : path_(std::move(other.path_)), display_name_(std::move(other.display_name_)), fd_(other.fd_) {
    // -1 means no descriptor; otherwise both objects would close the same one.
    other.fd_ = -1;
}

TableFile& TableFile::operator=(TableFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        display_name_ = std::move(other.display_name_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TableFile::~TableFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TableFile::OpenForWriting() {
    if (fd_ >= 0) return;
    if (MarkedReadOnly(path_)) Fail("表文件是只读的，不能写入", "read-only");
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) Fail("无法打开表文件进行写入", std::strerror(errno));
}

void TableFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    OpenForWriting();
    while (!bytes.empty()) {
        // pwrite may take less than offered: after 4096 of 6000 bytes the next round offers 1904,
        // 4096 further on. A result of 0 counts as failure, since repeating it might not end.
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) Fail("写入表文件失败", written < 0 ? std::strerror(errno) : "nothing was written");
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

// pwrite has already handed the bytes to the system, so none wait in this process.
void TableFile::Flush() {}

#endif

void TableFile::Resize(std::uint64_t size) {
    // Bytes still buffered in the stream could otherwise be written after the cut and lengthen the
    // file again.
    Flush();
    std::error_code code;
    std::filesystem::resize_file(path_, size, code);
    if (code) Fail("无法改变表文件的大小", code.message().c_str());
}

// Throws in every case, so callers need no return after it. `chinese` is UTF-8 and is converted to
// code page 936 for the error.
void TableFile::Fail(const char* chinese, const char* what) const {
    throw MakeError(ErrorKind::Io, display_name_, Cp936FromUtf8(chinese), what);
}

}  // namespace p2q::px
