#pragma once
// The bytes of a Jet 4 file, page by page. The whole file is read once (a project file is at most
// a few hundred megabytes and every page is needed anyway); pages of an encoded file are decoded
// here, so that everything above sees plain pages.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs/fs.h"
#include "platform/fs/growing_bytes.h"

namespace p2q::jet {

class JetFile {
public:
    // Reads and checks the file. Fails with Error(Io) when it cannot be read, Error(Format) when it
    // is not a Jet 4 database (the message names the file and the version byte found).
    // The bytes grow in place as an update appends pages.
    static JetFile Open(const std::filesystem::path& path);
    // The same over bytes already in memory; `displayName` names them in messages.
    static JetFile FromBytes(std::string bytes, std::string displayName);

    // A new file that holds only `headerPage` (the writer builds the rest page by page).
    static JetFile Blank(std::string headerPage, std::string displayName);

    std::uint32_t PageCount() const { return pageCount_; }
    // The page's bytes. Fails with Error(Format) naming the file and page when it does not exist.
    const unsigned char* Page(std::uint32_t page) const;
    // The same; a missing page is reported as needed by `context` (table, page, row).
    const unsigned char* Page(std::uint32_t page, const std::string& context) const;
    // The page's bytes for changing them in memory (a plain, decoded copy).
    unsigned char* MutablePage(std::uint32_t page);
    // Appends a zeroed page and returns its number.
    std::uint32_t AppendPage();

    // The file's name as messages show it (code page 936).
    const std::string& DisplayName() const { return displayName_; }
    const std::filesystem::path& Path() const { return path_; }
    // Whether the file at Path() is still the file read, with the size and time of change it had
    // then (false for bytes not read from a file, or a file that cannot be examined): bytes held
    // for a while are written back only over the file they were read from.
    bool UnchangedOnDisk() const;
    // The whole file as it must be written back (pages encoded again where the file is encoded).
    std::string EncodedBytes() const;
    // The same without a copy where the file is not encoded; `scratch` holds the bytes otherwise.
    std::string_view BytesToWrite(std::string& scratch) const;

    // Throws Error(Format) with the file's name in front of `what`.
    [[noreturn]] void Fail(const std::string& what) const;

private:
    JetFile() = default;
    void Check();  // the page count, the header and the pages decoded
    void CheckHeader();
    void DecodePages();

    std::filesystem::path path_;
    std::optional<FileStamp> read_;  // the file's, taken as it was read
    std::string displayName_;
    GrowingBytes bytes_;
    std::uint32_t pageCount_ = 0;
    std::uint32_t dbKey_ = 0;
};

// RC4 over `data` with `key`, in place: the header of every Jet 4 file and the pages of an
// encoded one are scrambled this way.
void Rc4(const unsigned char* key, std::size_t keySize, unsigned char* data, std::size_t size);

}  // namespace p2q::jet
