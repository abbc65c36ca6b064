#pragma once
// The one exception type of the data layers. Its message is a system text (code page 936), shown
// by the faces like the platform's default error display.

#include <stdexcept>
#include <string>

namespace p2q {

enum class ErrorKind {
    Io,          // a file cannot be read, written, created or renamed
    Format,      // a file is not what it claims to be, or is damaged
    NotFound,    // a table, column or file that a step needs is missing
    Refused,     // an operation that would break the data (an indexed column, a value too long)
    Settings,    // a settings file cannot be written
    Invalid,     // a value that cannot be used (for example a quantity that is not a number)
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

}  // namespace p2q
