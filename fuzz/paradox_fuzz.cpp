// libFuzzer target for the Paradox engine. The input is a table: a little-endian u32 with the .DB
// file's length, the .DB bytes, and the .MB bytes after them (none: no .MB). The target writes both
// files into a temporary folder, opens the table, reads every field of every record, locates the
// first record's value of each field, and then appends, inserts and edits records with memo values
// of every storage size. A p2q::Error is the expected answer to bad input; anything else (a crash,
// a sanitizer report, another exception, a hang) is a fault.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/error.h"
#include "platform/paradox/px_table.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("p2q-paradox-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

void Write(const std::filesystem::path& file, const char* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

void ReadAll(p2q::ParadoxTable& table) {
    for (table.First(); !table.Eof(); table.Next()) {
        for (std::size_t f = 0; f < table.Fields().size(); ++f) table.Text(static_cast<int>(f));
    }
}

void LocateEach(p2q::ParadoxTable& table) {
    table.First();
    for (std::size_t f = 0; f < table.Fields().size(); ++f) {
        if (p2q::IsParadoxBlobType(table.Fields()[f].type)) continue;
        try {
            table.Locate(table.Fields()[f].name, table.Text(static_cast<int>(f)));
        } catch (const p2q::Error&) {
        }
    }
}

void FillRecord(p2q::ParadoxTable& table, std::size_t size) {
    for (std::size_t f = 0; f < table.Fields().size(); ++f) {
        try {
            table.SetText(static_cast<int>(f), std::string(size, static_cast<char>('0' + f % 10)));
        } catch (const p2q::Error&) {
        }
    }
}

void Change(p2q::ParadoxTable& table) {
    const std::size_t sizes[] = {1, 90, 700, 5000};
    for (std::size_t size : sizes) {
        table.Append();
        FillRecord(table, size);
        table.Post();
    }
    table.First();
    table.Next();
    table.Insert();
    FillRecord(table, 40);
    table.Post();
    table.Edit();
    FillRecord(table, 3000);
    table.Post();
    ReadAll(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t db_size = static_cast<std::size_t>(data[0] | data[1] << 8 | data[2] << 16) | static_cast<std::size_t>(data[3]) << 24;
    if (db_size > size - 4) return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 4;
    std::error_code ignored;
    std::filesystem::remove(Folder() / "T.MB", ignored);
    Write(Folder() / "T.DB", bytes, db_size);
    if (size - 4 > db_size) Write(Folder() / "T.MB", bytes + db_size, size - 4 - db_size);
    try {
        p2q::ParadoxTable table = p2q::ParadoxTable::Open(Folder().string(), "T");
        ReadAll(table);
        LocateEach(table);
        if (!table.Keyed()) Change(table);
    } catch (const p2q::Error&) {
    }
    return 0;
}
