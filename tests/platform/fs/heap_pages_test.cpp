// The heap grows into a room marked for large pages, and blocks of up to 32 MB come from it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/heap_pages.h"

namespace p2q {
namespace {

#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
// The flags ("VmFlags") of the mapping that holds `address`, and its size; empty when none does.
std::string FlagsOfMappingAt(const void* address, std::size_t* size = nullptr) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
            if (inside && size) *size = end - start;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line + " ";
        }
    }
    return {};
}

TEST(HeapPages, TheHeapGrowsIntoARoomMarkedForLargePages) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no large pages here";
    GrowHeapInLargePages();
    GrowHeapInLargePages();  // again: nothing more
    std::make_unique<char[]>(std::size_t{1} << 20).reset();  // a large block given back keeps the room
    std::vector<std::unique_ptr<char[]>> records;
    for (int i = 0; i < 8192; ++i) records.push_back(std::make_unique<char[]>(400));  // past the first 2 MB
    const auto large = std::make_unique<char[]>(std::size_t{4} << 20);
    EXPECT_NE(FlagsOfMappingAt(records.back().get()).find(" hg "), std::string::npos)
        << FlagsOfMappingAt(records.back().get());
    EXPECT_NE(FlagsOfMappingAt(large.get()).find(" hg "), std::string::npos) << FlagsOfMappingAt(large.get());
}

// A thread's own heap takes its room at once: the records a thread builds lie in a mapping of tens
// of megabytes marked for large pages, not in one grown a page at a time to just what they need.
TEST(HeapPages, AThreadsHeapGrowsIntoARoomMarkedForLargePages) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no large pages here";
    GrowHeapInLargePages();
    std::string flags;
    std::size_t size = 0;
    std::thread([&] {
        GrowThreadHeapInLargePages();
        std::vector<std::unique_ptr<char[]>> records;
        for (int i = 0; i < 8192; ++i) records.push_back(std::make_unique<char[]>(400));
        flags = FlagsOfMappingAt(records.back().get(), &size);
    }).join();
    EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;
    EXPECT_GE(size, std::size_t{24} << 20) << "the thread's heap is not grown at once";
}
#endif

}  // namespace
}  // namespace p2q
