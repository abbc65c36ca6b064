// libFuzzer target for the settings-file reader and writer: any bytes as a settings file are read
// by section and key, read a section at a time, and written to (on a copy) without an exception
// other than the settings error, a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/text/text_list.h"
#include "pub/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("p2q_ini_fuzz_" + std::to_string(::getpid()) + ".ini");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string path = p2q::SystemPath(file);
    p2q::TextList list;
    for (const char* section : {"STATE", "s", "", "[", "工程档案"}) {
        p2q::ReadIniString(path, section, "DIR", "d");
        p2q::ReadIniString(path, section, "", "d");
        p2q::ReadIniSection(path, section, list);
        for (std::size_t i = 0; i < list.Count() && i < 8; ++i) p2q::ReadIniString(path, section, list.Name(i), "");
    }
    try {
        p2q::WriteIniString(path, "STATE", "DIR", "value");
        p2q::WriteIniString(path, list.Count() ? list.Name(0) : "k", "key", "");
        if (p2q::ReadIniString(path, "STATE", "DIR", "") != "value") __builtin_trap();  // a write that did not take
    } catch (const p2q::Error&) {
    }
    return 0;
}
