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

// Calls `line` with every line of `text` as TextList::SetText splits it.
template <typename Line>
void ForEachLine(std::string_view text, Line&& line) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        line(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        start = end;
    }
}

// Name and value of one "name=value" line.
std::string NameOfLine(std::string_view line);
std::string ValueOfLine(std::string_view line);

}  // namespace p2q
