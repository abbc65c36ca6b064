#pragma once
// The text list: an ordered list of texts whose text form is every line followed by CR LF (the
// last one included); setting it from a text splits at CR LF, CR or LF. A line of the form
// name "=" value has a name (before its first "=") and a value (after it).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace p2q {

class TextList {
public:
    TextList() = default;
    explicit TextList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines with those of `text`, split at CR LF, CR or LF; a line end at the very
    // end does not start another line, so "a\r\n" is one line and "" is none.
    void SetText(std::string_view text);

    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Insert(std::size_t index, std::string line);
    void Clear() { lines_.clear(); }
    std::size_t Count() const { return lines_.size(); }
    bool Empty() const { return lines_.empty(); }

    const std::string& operator[](std::size_t index) const { return lines_.at(index); }
    std::string& operator[](std::size_t index) { return lines_.at(index); }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::vector<std::string>& Lines() { return lines_; }

    // Name and value of line `index`: the parts before and after its first "=". A line without
    // "=" has itself as its name and an empty value.
    std::string Name(std::size_t index) const;
    std::string Value(std::size_t index) const;
    // Index of the first line whose name equals `name`, letter case ignored; -1 when none.
    long IndexOfName(std::string_view name) const;
    // Value of the first line named `name` (letter case ignored); empty when none.
    std::string ValueOf(std::string_view name) const;

    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }

    friend bool operator==(const TextList&, const TextList&) = default;

private:
    std::vector<std::string> lines_;
};

// Calls `line` with every line of `text` as TextList::SetText splits it. The line ends are found
// with memchr, each byte looked at once for CR and once for LF: lists of material lines are long.
template <typename Line>
void ForEachLine(std::string_view text, Line&& line) {
    const std::size_t size = text.size();
    const auto next = [&text, size](char c, std::size_t from) {
        const std::size_t at = text.find(c, from);
        return at == std::string_view::npos ? size : at;
    };
    // The first CR and the first LF at or after some start so far: searched again once passed.
    std::size_t start = 0, nextCr = next('\r', 0), nextLf = next('\n', 0);
    while (start < size) {
        if (nextCr < start) nextCr = next('\r', start);
        if (nextLf < start) nextLf = next('\n', start);
        std::size_t end = nextCr < nextLf ? nextCr : nextLf;
        line(text.substr(start, end - start));
        if (end < size && text[end] == '\r') ++end;
        if (end < size && text[end] == '\n') ++end;
        start = end;
    }
}

// Name and value of one "name=value" line.
std::string NameOfLine(std::string_view line);
std::string ValueOfLine(std::string_view line);

}  // namespace p2q
