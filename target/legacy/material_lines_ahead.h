#pragma once
// The material lines of the quotas a source names, composed ahead on a thread of their own while
// an import by bill still works on the source alone (the fill pass, the groups' statement): the
// import then finds most of them composed (LegacyLibraries::MaterialLines keeps them by their exact
// lists, so nothing it writes can differ). Each quota is composed as the import composes a quota
// row without a conversion. (By quota the import's main thread is not the slower one, and
// composing ahead made it slower.)
//
// Until Finish() the thread alone uses the library, its tables and their cursors: the import must
// not touch them meanwhile. What the thread meets (a quota or resource that cannot be read) is left
// to the import, which meets it again in its turn. Where no thread can be had, nothing is composed
// ahead.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "target/legacy/legacy_libraries.h"

namespace p2q {

class MaterialLinesAhead {
public:
    // Starts composing the lines of `quotaCodes` (the source's texts, trimmed here; those 定额库
    // lacks are passed over).
    MaterialLinesAhead(LegacyLibraries& libraries, std::vector<std::string> quotaCodes);
    ~MaterialLinesAhead() { Finish(); }
    MaterialLinesAhead(const MaterialLinesAhead&) = delete;
    MaterialLinesAhead& operator=(const MaterialLinesAhead&) = delete;

    // Stops the thread at its next quota and waits for it: the library is the import's again.
    void Finish() noexcept;
    // Waits until every quota is composed (or the thread has met what it leaves to the import).
    void Complete() noexcept;

private:
    void Work() noexcept;

    LegacyLibraries& libraries_;
    std::vector<std::string> quotaCodes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace p2q
