#pragma once
// The edge of the command-line programs: their arguments and standard streams in UTF-8 on every
// system. On Windows the arguments are taken from the wide command line (the narrow one is in the
// ANSI code page, which may not hold the characters given), standard output and standard error
// are written byte for byte ("\n" stays "\n", so that the programs print the same bytes on both
// systems), and a console is told that they are UTF-8.

#include <filesystem>
#include <string>
#include <vector>

namespace p2q {

// The program's arguments, the program's name first, as UTF-8. Call it first in main(); on
// Windows it also sets up the standard streams as said above. Never fails.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The path that a UTF-8 argument names (a narrow text is not UTF-8 to the file system on Windows).
std::filesystem::path PathFromUtf8(const std::string& utf8);

// Whether the stream (1 standard output, 2 standard error) is a terminal or console.
bool IsTerminal(int stream);

}  // namespace p2q
