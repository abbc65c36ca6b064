/*
 * Loads a whole Jet 4 file into memory, turns encoded pages into plain ones and hands them out by
 * number. Open and FromBytes both finish in Check, whose order matters: the page count comes
 * first, the header check relies on it and yields the database key, and the decoding needs that
 * key. Blank bypasses these steps and leaves the key zero, so its file stays plain. Pages remain
 * decoded in memory, and EncodedBytes scrambles a copy again for writing.
 */
#include "platform/jet/jet_file.h"

#include <cstdio>
#include <fstream>
#include <utility>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/jet/jet_format.h"

namespace p2q::jet {
namespace {

// The same for every file: it unscrambles the part of the header in which the database's own key
// is kept.
const unsigned char kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

std::string VersionName(unsigned version) {
    switch (version) {
    case 0x00: return "Jet 3 (Access 97)";
    case 0x02: return "ACE 12 (Access 2007)";
    case 0x03: return "ACE 14 (Access 2010)";
    case 0x04: return "ACE 15 (Access 2013)";
    case 0x05: return "ACE 16 (Access 2016)";
    case 0x06: return "ACE 17 (Access 2019)";
    default: return "unknown";
    }
}

std::string Hex(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", value & 0xFFu);
    return buffer;
}

// Each page has its own key, the database key XOR the page number, low byte first. Key 0x12345678
// on page 3 gives 0x1234567B, stored as 7B 56 34 12.
void PageKey(std::uint32_t dbKey, std::uint32_t page, unsigned char key[4]) {
    Put32(key, dbKey ^ page);
}

}  // namespace

// XORs the data with a key stream, so the same call both encodes and decodes. `keySize` must not
// be zero, as it is used as a divisor.
void Rc4(const unsigned char* key, std::size_t keySize, unsigned char* data, std::size_t size) {
    unsigned char state[256];
    for (unsigned i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        j = (j + state[i] + key[i % keySize]) & 0xFF;
        std::swap(state[i], state[j]);
    }
    // The stream starts afresh on each call, so a page must be passed whole, from its first byte.
    unsigned x = 0, y = 0;
    for (std::size_t k = 0; k < size; ++k) {
        x = (x + 1) & 0xFF;
        y = (y + state[x]) & 0xFF;
        std::swap(state[x], state[y]);
        data[k] ^= state[(state[x] + state[y]) & 0xFF];
    }
}

JetFile JetFile::Open(const std::filesystem::path& path) {
    const std::string name = SystemPath(path);
    JetFile file;
    // Taken before the bytes: a change while they are read makes it differ afterwards.
    file.read_ = ReadFileStamp(path);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw Error(ErrorKind::Io, name + ": cannot open the database file");
    // The stream was opened at its end, so the position is the file's size; -1 means failure.
    const std::streamoff size = in.tellg();
    if (size < 0) throw Error(ErrorKind::Io, name + ": cannot read the database file");
    file.bytes_.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(file.bytes_.data(), size)) throw Error(ErrorKind::Io, name + ": cannot read the database file");
    file.path_ = path;
    file.displayName_ = name;
    file.Check();
    return file;
}

// `read_` is empty for a file made by FromBytes or Blank, so the answer is then false without
// looking at the disk.
bool JetFile::UnchangedOnDisk() const { return read_ && ReadFileStamp(path_) == read_; }

JetFile JetFile::FromBytes(std::string bytes, std::string displayName) {
    JetFile file;
    file.displayName_ = std::move(displayName);
    file.bytes_ = GrowingBytes(bytes);
    file.Check();
    return file;
}

void JetFile::Check() {
    // A partial last page is not counted: 10000 bytes make 2 pages. The cap is the same limit that
    // AppendPage keeps.
    pageCount_ = static_cast<std::uint32_t>(std::min<std::size_t>(bytes_.size() / kPageSize, 0xFFFFFF));
    CheckHeader();
    DecodePages();
}

// CheckHeader would refuse a single page, so it is not called here. A short header page is padded
// with zeros and a longer one cut to the page size.
JetFile JetFile::Blank(std::string headerPage, std::string displayName) {
    JetFile file;
    file.displayName_ = std::move(displayName);
    headerPage.resize(kPageSize, '\0');
    file.bytes_ = GrowingBytes(headerPage);
    file.pageCount_ = 1;
    return file;
}

void JetFile::CheckHeader() {
    static const char kJetMagic[] = "Standard Jet DB";
    static const char kAceMagic[] = "Standard ACE DB";
    // The size test comes first so that the 15-byte mark at offset 4 and the version byte at 0x14
    // can be read.
    if (bytes_.size() < 0x20 || bytes_[0] != 0) Fail("not an Access database (no Jet header)");
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes_.data());
    const std::string_view bytes = bytes_;
    const bool jet = bytes.compare(4, 15, kJetMagic) == 0;
    const bool ace = bytes.compare(4, 15, kAceMagic) == 0;
    if (!jet && !ace) Fail("not an Access database (no Jet header)");
    const unsigned version = raw[kHeaderVersionOffset];
    // A file with the ACE mark is refused even when its version byte is that of Jet 4.
    if (version != kVersionJet4 || ace) {
        Fail("not a Jet 4 database: version byte " + Hex(version) + " found (" + VersionName(version) +
             "); only Jet 4 (Access 2000-2003) files can be read");
    }
    // Three pages guarantee that the encrypted header range below lies inside the bytes and that
    // the catalog's page 2 exists.
    if (pageCount_ < 3) Fail("truncated: " + std::to_string(bytes_.size()) + " bytes, fewer than 3 pages");
    unsigned char header[kHeaderEncryptedSize];
    // Only a copy is unscrambled; page 0 in memory stays as it was on disk and is written back
    // that way.
    std::copy(raw + kHeaderEncryptedStart, raw + kHeaderEncryptedStart + kHeaderEncryptedSize, header);
    Rc4(kHeaderKey, 4, header, sizeof header);
    // Header offsets count from the start of the page, the copy from 0x18, so the key is at 0x3E -
    // 0x18 = 38 in it.
    dbKey_ = Get32(header + (kHeaderDbKeyOffset - kHeaderEncryptedStart));
}

// A zero key means the file is not encoded. Page 0 is skipped because the database key does not
// apply to it.
void JetFile::DecodePages() {
    if (dbKey_ == 0) return;
    for (std::uint32_t page = 1; page < pageCount_; ++page) {
        unsigned char key[4];
        PageKey(dbKey_, page, key);
        Rc4(key, 4, reinterpret_cast<unsigned char*>(bytes_.data()) + page * kPageSize, kPageSize);
    }
}

// The view points into this file or into `scratch`, so both must outlive it and stay unchanged
// while it is used.
std::string_view JetFile::BytesToWrite(std::string& scratch) const {
    if (dbKey_ == 0) return bytes_;
    scratch = EncodedBytes();
    return scratch;
}

std::string JetFile::EncodedBytes() const {
    std::string out(bytes_);
    if (dbKey_ == 0) return out;
    for (std::uint32_t page = 1; page < pageCount_; ++page) {
        unsigned char key[4];
        PageKey(dbKey_, page, key);
        Rc4(key, 4, reinterpret_cast<unsigned char*>(out.data()) + page * kPageSize, kPageSize);
    }
    return out;
}

const unsigned char* JetFile::Page(std::uint32_t page) const {
    if (page >= pageCount_) {
        Fail("page " + std::to_string(page) + " is beyond the end of the file (" + std::to_string(pageCount_) +
             " pages)");
    }
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + static_cast<std::size_t>(page) * kPageSize;
}

const unsigned char* JetFile::Page(std::uint32_t page, const std::string& context) const {
    if (page >= pageCount_) {
        Fail(context + ": needs page " + std::to_string(page) + ", beyond the end of the file (" +
             std::to_string(pageCount_) + " pages)");
    }
    return Page(page);
}

unsigned char* JetFile::MutablePage(std::uint32_t page) {
    // Called only for its range check, which throws before a pointer is formed.
    Page(page);
    return reinterpret_cast<unsigned char*>(bytes_.data()) + static_cast<std::size_t>(page) * kPageSize;
}

std::uint32_t JetFile::AppendPage() {
    if (pageCount_ >= 0xFFFFFF) Fail("the file is full (no page number left)");
    bytes_.resize(static_cast<std::size_t>(pageCount_) * kPageSize);  // drops a partial last page
    bytes_.resize(bytes_.size() + kPageSize);
    // Pages are numbered from 0, so the old count is the new page's number.
    return pageCount_++;
}

void JetFile::Fail(const std::string& what) const {
    throw Error(ErrorKind::Format, displayName_ + ": " + what);
}

}  // namespace p2q::jet
