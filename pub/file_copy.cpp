/*
 * Copies the files of one folder whose names fit a wildcard pattern into another folder, under
 * names built from a second pattern. CopyFilesByPattern checks the source folder, makes the target
 * folder if needed, gathers the matches through MatchesWildcard, sorts them and copies the files
 * among them under the names MakeTargetName returns. Matching works on upper-cased UTF-16, while
 * the new names are put together from bytes with their letter case kept.
 */
#include "pub/file_copy.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q {
namespace fs = std::filesystem;

namespace {

// Glob matching on characters (not bytes), both sides already upper-cased.
bool Glob(std::u16string_view name, std::u16string_view pattern) {
    std::size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            // The last star takes one character more and matching resumes behind it: AAB against
            // *AB first fails at the second A, then starts again there and succeeds.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // What is left of the pattern may match nothing: stars, and "?" at the end of a name.
    while (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'?')) ++p;
    return p == pattern.size();
}

// Removes every "*" from `text`.
std::string WithoutStars(std::string_view text) {
    std::string result;
    for (char c : text) {
        // Trail bytes in code page 936 start at 0x40, so a byte equal to "*" is never half of a
        // character.
        if (c != '*') result += c;
    }
    return result;
}

}  // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
    const std::u16string wideName = Utf16FromCp936(AnsiUpperCase(name));
    const std::u16string widePattern = Utf16FromCp936(AnsiUpperCase(pattern));
    if (widePattern == u"*.*" || widePattern == u"*") return true;
    if (Glob(wideName, widePattern)) return true;
    // As in the platform's search, "name.*" also finds "name" without extension, and "*." finds
    // the names that have none.
    if (widePattern.size() >= 2 && widePattern.ends_with(u".*") &&
        wideName.find(u'.') == std::u16string::npos) {
        // READ*.* needs a dot and so misses README; without its last two characters it becomes
        // READ*, which fits.
        return Glob(wideName, widePattern.substr(0, widePattern.size() - 2));
    }
    if (widePattern.ends_with(u".") && wideName.find(u'.') == std::u16string::npos) {
        return Glob(wideName, widePattern.substr(0, widePattern.size() - 1));
    }
    return false;
}

std::string MakeTargetName(std::string_view foundName, std::string_view pattern) {
    std::string base, extension;
    const auto dot = foundName.find('.');
    if (dot == std::string_view::npos) {
        // A name without a dot counts as extension, so *.* gives README back unchanged, with an
        // empty base.
        extension = foundName;
    } else {
        base = foundName.substr(0, dot);
        extension = foundName.substr(dot);
    }

    const auto patternDot = pattern.find('.');
    if (patternDot == std::string_view::npos) {
        if (pattern.find('*') == std::string_view::npos) return std::string(pattern);
        const std::string rest = WithoutStars(pattern);
        return pattern.front() == '*' ? base + rest : rest + std::string(foundName);
    }

    const std::string_view patternBase = pattern.substr(0, patternDot);
    const std::string_view patternExtension = pattern.substr(patternDot);

    std::string newBase;
    if (patternBase.find('*') == std::string_view::npos) {
        newBase = patternBase;
    } else {
        const std::string rest = WithoutStars(patternBase);
        // Only a leading star puts the pattern's text behind the base; N*.* turns x.DB into Nx.DB.
        newBase = patternBase.front() == '*' ? base + rest : rest + base;
    }

    std::string newExtension;
    if (patternExtension.find('*') == std::string_view::npos) {
        newExtension = patternExtension;
    } else {
        const std::string rest = WithoutStars(patternExtension.substr(1));
        if (patternExtension.find('*') == 1) {
            newExtension = extension + rest;
        } else {
            // The text goes in behind the dot if there is one: *.B* turns x.DB into x.BDB.
            const std::size_t at = (!extension.empty() && extension.front() == '.') ? 1 : 0;
            newExtension = extension;
            newExtension.insert(at, rest);
        }
    }
    return newBase + newExtension;
}

int CopyFilesByPattern(std::string_view sourcePattern, std::string_view targetPattern, bool failIfExists) {
    const std::string sourceFolder = ExtractFilePath(sourcePattern);
    const std::string targetFolder = ExtractFilePath(targetPattern);
    if (!DirectoryExists(sourceFolder.empty() ? std::string(".") : sourceFolder)) return -2;

    std::error_code error;
    const fs::path nativeTarget = NativePath(targetFolder.empty() ? std::string(".") : targetFolder);
    // This comes before the search, so a run that then finds nothing still leaves a newly made
    // folder behind.
    if (!fs::is_directory(nativeTarget, error)) {
        fs::create_directory(nativeTarget, error);  // one level: the parent must exist
        if (!fs::is_directory(nativeTarget, error)) return -1;
    }

    const std::string sourceName = ExtractFileName(sourcePattern);
    const fs::path nativeSource = NativePath(ResolvePath(sourceFolder.empty() ? std::string(".") : sourceFolder));
    // Gathers the matches before the first copy, so that files written into the same folder do not
    // join the search.
    std::vector<fs::directory_entry> found;
    for (fs::directory_iterator it(nativeSource, error), end; !error && it != end; it.increment(error)) {
        if (MatchesWildcard(SystemPath(it->path().filename()), sourceName)) found.push_back(*it);
    }
    if (found.empty()) return 0;
    // A directory is listed in no fixed order; sorting settles which of two sources with the same
    // target name is copied first.
    std::sort(found.begin(), found.end());

    const std::string namePattern = ExtractFileName(targetPattern);
    for (const auto& entry : found) {
        // Matching folders are skipped here but did count as found, so folders alone still lead to
        // 1.
        if (entry.is_directory(error)) continue;
        const std::string targetName = MakeTargetName(SystemPath(entry.path().filename()), namePattern);
        std::error_code copyError;  // a refused copy is skipped, as the platform's copy would be
        if (WriteFails("file-copy")) continue;
        CopyOneFile(entry.path(), nativeTarget / NativePath(targetName), failIfExists, copyError);
    }
    return 1;
}

}  // namespace p2q
