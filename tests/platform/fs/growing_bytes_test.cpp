// Bytes that grow in place: what is written stays, new bytes are zero (also after a cut), and the
// bytes move with the object. Lists of values over them keep their values as they grow, also when
// a list is appended to itself, and give zeros where they are grown again after a clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/fs/growing_array.h"
#include "platform/fs/growing_bytes.h"

namespace p2q {
namespace {

TEST(GrowingBytes, GrowsWithoutMovingKeepsWhatIsWrittenAndAddsZeros) {
    GrowingBytes bytes(std::string_view("abc"));
    EXPECT_EQ(std::string_view(bytes), "abc");
    const char* base = bytes.data();
    // Well past a doubling of a small buffer, a block at a time as a table grows.
    for (std::size_t size = 4096; size <= (std::size_t{48} << 20); size += 4096) {
        bytes.resize(size);
        bytes[size - 1] = 'z';
    }
    EXPECT_EQ(bytes.data(), base);
    EXPECT_EQ(std::string_view(bytes).substr(0, 3), "abc");
    EXPECT_EQ(bytes[3], '\0');
    EXPECT_EQ(bytes[8190], '\0');
    EXPECT_EQ(bytes[8191], 'z');

    // Cut back and grown again: the cut bytes come back as zeros.
    bytes.resize(2);
    bytes.resize(8192);
    EXPECT_EQ(std::string_view(bytes).substr(0, 2), "ab");
    EXPECT_EQ(std::string_view(bytes).substr(2), std::string(8190, '\0'));

    GrowingBytes moved = std::move(bytes);
    EXPECT_EQ(moved.size(), 8192u);
    EXPECT_EQ(moved.data(), base);
    EXPECT_TRUE(bytes.empty());  // NOLINT(bugprone-use-after-move): a moved-from object is empty
    bytes = std::move(moved);
    EXPECT_EQ(std::string_view(bytes).substr(0, 2), "ab");
    GrowingBytes none;
    EXPECT_TRUE(none.empty());
    none.resize(0);
    EXPECT_EQ(std::string_view(none), "");
}

// A file read whole starts large (its room in large pages from the first byte): its bytes are
// all there, and it grows in place like any other.
TEST(GrowingBytes, BytesLargeFromTheStartAreKeptAndGrowInPlace) {
    std::string file(std::size_t{3} << 20, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + i % 23);
    GrowingBytes bytes{std::string_view(file)};
    EXPECT_EQ(std::string_view(bytes), file);
    const char* base = bytes.data();
    bytes.resize(std::size_t{9} << 20);
    bytes[bytes.size() - 1] = 'z';
    EXPECT_EQ(bytes.data(), base);
    EXPECT_EQ(std::string_view(bytes).substr(0, file.size()), file);
    EXPECT_EQ(std::string_view(bytes).substr(file.size(), 4), std::string(4, '\0'));
    EXPECT_EQ(bytes[bytes.size() - 1], 'z');
}

TEST(GrowingArray, KeepsValuesAsItGrowsAppendsItselfAndZerosWhatIsGrownAgain) {
    struct Pair {
        std::uint64_t key;
        std::uint32_t value;
    };
    GrowingArray<Pair> pairs;
    constexpr std::uint32_t kCount = 300000;  // several blocks, past the first 2 MB
    for (std::uint32_t i = 0; i < kCount; ++i) {
        if (i % 2 == 0) {
            pairs.push_back(Pair{i, i * 3});
        } else {
            pairs.emplace_back(std::uint64_t{i}, i * 3);
        }
    }
    ASSERT_EQ(pairs.size(), kCount);
    bool kept = true;
    for (std::uint32_t i = 0; i < kCount; ++i) kept = kept && pairs[i].key == i && pairs[i].value == i * 3;
    EXPECT_TRUE(kept);
    EXPECT_EQ(pairs.back().key, kCount - 1);

    // Cleared and grown again: the room is reused, the values are zero.
    const Pair* base = pairs.data();
    pairs.clear();
    pairs.resize(10);
    EXPECT_EQ(pairs.data(), base);
    EXPECT_EQ(pairs[9].key, 0u);
    EXPECT_EQ(pairs[9].value, 0u);

    // Texts, appended from the list itself over the end of its room.
    GrowingText text;
    Append(text, "ab");
    for (int i = 0; i < 20; ++i) text.append(text.data(), text.size());  // 2 MB
    EXPECT_EQ(text.size(), std::size_t{2} << 20);
    EXPECT_EQ(ViewOf(text).substr(text.size() - 4), "abab");
    text.Release();
    EXPECT_TRUE(text.empty());
    Append(text, "c");
    EXPECT_EQ(ViewOf(text), "c");
}

// Bytes that take their pages ahead as they grow (a table being built) keep exactly what is
// written, also across a move; a copy made by fork (whose taking thread does not exist there) grows
// and goes without waiting for it.
TEST(GrowingBytes, BytesTakingTheirPagesAheadKeepWhatIsWritten) {
    GrowingBytes bytes;
    bytes.TakeAheadWhileGrowing();
    const std::size_t block = 4096;
    for (std::size_t size = block; size <= (std::size_t{24} << 20); size += block) {
        bytes.resize(size);
        bytes[size - block] = static_cast<char>(size / block);
    }
    GrowingBytes moved = std::move(bytes);
    for (std::size_t size = (std::size_t{24} << 20) + block; size <= (std::size_t{40} << 20); size += block) {
        moved.resize(size);
        moved[size - block] = static_cast<char>(size / block);
    }
    bool kept = true;
    for (std::size_t size = block; size <= (std::size_t{40} << 20); size += block) {
        kept = kept && moved[size - block] == static_cast<char>(size / block) && moved[size - 1] == '\0';
    }
    EXPECT_TRUE(kept);
#ifndef _WIN32
    moved.resize(moved.size() + block);  // a taking may be under way now
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // a wait for the parent's thread would hang
        for (int i = 0; i < 1024; ++i) moved.resize(moved.size() + block);
        moved = GrowingBytes();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy made by fork did not end well";
#endif
}

// Bytes that start small move to rooms twice as large as they grow, and keep what is written.
TEST(GrowingBytes, BytesStartingSmallKeepWhatIsWrittenAsTheyMove) {
    GrowingBytes bytes;
    bytes.StartSmall();
    std::vector<const char*> rooms;
    for (std::size_t size = 1000; size <= (std::size_t{5} << 20); size += 1000) {
        bytes.resize(size);
        bytes[size - 1] = static_cast<char>(size / 1000);
        if (rooms.empty() || rooms.back() != bytes.data()) rooms.push_back(bytes.data());
    }
    EXPECT_GE(rooms.size(), 3u);  // 1 MB, 2 MB, 4 MB, 8 MB
    bool kept = true;
    for (std::size_t size = 1000; size <= (std::size_t{5} << 20); size += 1000) {
        kept = kept && bytes[size - 1] == static_cast<char>(size / 1000) && bytes[size - 2] == '\0';
    }
    EXPECT_TRUE(kept);
}

#if !defined(_WIN32) && defined(MADV_POPULATE_WRITE)
// Bytes that grow by sizes that are not whole pages take their pages ahead all the same.
TEST(GrowingBytes, BytesGrowingByAnySizeTakeThePagesAheadOfThem) {
    {
        void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        const bool taken = madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
        munmap(page, 4096);
        if (!taken) GTEST_SKIP() << "this system does not take pages ahead";
    }
    GrowingBytes bytes;
    bytes.TakeAheadWhileGrowing();
    for (std::size_t size = 1000; size < (std::size_t{6} << 20); size += 4099) bytes.resize(size);
    // The large page after the one being written (2 MB on), which the writer has not touched: taken
    // once a taking under way has ended and the next growth has started another.
    const std::size_t large = std::size_t{2} << 20;
    std::vector<unsigned char> resident(large / 4096);
    bool taken = false;
    for (int wait = 0; wait < 200 && !taken; ++wait) {
        bytes.resize(bytes.size() + 1);
        char* const ahead = bytes.data() + (bytes.size() + large - 1) / large * large;
        ASSERT_EQ(mincore(ahead, large, resident.data()), 0);
        taken = std::all_of(resident.begin(), resident.end(), [](unsigned char page) { return page & 1; });
        if (!taken) usleep(10000);
    }
    EXPECT_TRUE(taken) << "the pages ahead were not taken";
}
#endif

#ifndef _WIN32
// Where the address space is limited, the room is small and moves when full: the bytes come along.
TEST(GrowingBytes, ALimitedAddressSpaceGivesSmallRoomsThatMoveWhenFull) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{std::size_t{1} << 30, std::size_t{1} << 30};  // 1 GB: rooms of 16 MB
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        GrowingBytes bytes;
        const std::size_t block = 4096;
        for (std::size_t size = block; size <= (std::size_t{80} << 20); size += block) {
            bytes.resize(size);
            bytes[size - block] = static_cast<char>(size / block);
        }
        for (std::size_t size = block; size <= (std::size_t{80} << 20); size += block) {
            if (bytes[size - block] != static_cast<char>(size / block) || bytes[size - 1] != '\0') _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a byte was lost when the room moved; 2: no limit could be set";
}

// The address space the process maps, from /proc/self/maps.
std::size_t MappedBytes() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::size_t total = 0;
    while (std::getline(maps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end) total += end - start;
    }
    return total;
}

// Rooms given back leave no address space behind, also where a limit makes the room a 64th of it
// (3,000,000,000 bytes: not a whole number of pages).
TEST(GrowingBytes, RoomsGivenBackLeaveNoAddressSpaceBehind) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{3000000000, 3000000000};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        for (int round = 0; round < 2; ++round) {  // the first round may leave what the reading itself takes
            const std::size_t before = MappedBytes();
            for (int i = 0; i < 50; ++i) {
                GrowingBytes bytes;
                bytes.resize(100000);
                bytes[0] = 1;
            }
            if (round == 1 && MappedBytes() > before + (std::size_t{8} << 20)) _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: 50 rooms left more than 8 MB of address space behind; 2: no limit could be set";
}
#endif

}  // namespace
}  // namespace p2q
