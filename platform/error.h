#pragma once
// The one exception type of the data layers. Its message is a system text (code page 936), shown
// by the faces like the platform's default error display; a text that comes from the operating
// system or from SQLite is converted into the system's code page before it goes into a message.

#include <stdexcept>
#include <string>
#include <system_error>

namespace p2q {

// What went wrong, for the callers that act on it: the source write-back tells the user that the
// file was left unchanged when the file cannot take the changes (Io, Format, NotFound, Refused),
// and fails the import for anything else.
enum class ErrorKind {
    Io,        // a file cannot be read, written, created or renamed; a database or converter cannot be had
    Format,    // a file is not what it claims to be, or is damaged
    NotFound,  // a table, column, row or file that a step needs is missing
    Refused,   // an operation that would break the data (an indexed column, a value too long)
    Settings,  // a settings file cannot be written
    Invalid,   // a value or request that cannot be used (a quantity that is not a number, a text that
               // cannot be converted, a batch used after its commit)
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

// The operating system's text for an error (an errno value, or an error code of the standard
// library), as a system text.
std::string SystemErrorText(int errnoValue);
std::string SystemErrorText(const std::error_code& code);

}  // namespace p2q
