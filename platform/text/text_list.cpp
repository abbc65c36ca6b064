/*
 * Joins lines into one text, splits a text back into lines, and treats lines as name and value
 * pairs. Names are parsed anew at every lookup, so edited lines need no index update. Lookup by
 * name is a linear scan in which the first match wins.
 */
#include "platform/text/text_list.h"

#include "platform/text/text.h"

namespace p2q {

std::string TextList::Text() const {
    std::size_t size = 0;
    for (const auto& line : lines_) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TextList::SetText(std::string_view text) {
    // `text` must not view this list's own lines, which are destroyed here before it is read.
    lines_.clear();
    std::size_t count = 0;
    ForEachLine(text, [&count](std::string_view) { ++count; });
    lines_.reserve(count);
    ForEachLine(text, [this](std::string_view line) { lines_.emplace_back(line); });
}

void TextList::Insert(std::size_t index, std::string line) {
    // An index past the end appends, whereas Name and Value throw for one.
    if (index > lines_.size()) index = lines_.size();
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

std::string NameOfLine(std::string_view line) {
    const auto equals = line.find('=');
    return std::string(equals == std::string_view::npos ? line : line.substr(0, equals));
}

std::string ValueOfLine(std::string_view line) {
    const auto equals = line.find('=');
    // "a=b=c" gives "b=c".
    return equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1));
}

std::string TextList::Name(std::size_t index) const { return NameOfLine(lines_.at(index)); }

std::string TextList::Value(std::size_t index) const { return ValueOfLine(lines_.at(index)); }

long TextList::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (SameTextIgnoringCase(NameOfLine(lines_[i]), name)) return static_cast<long>(i);
    }
    return -1;
}

std::string TextList::ValueOf(std::string_view name) const {
    const long index = IndexOfName(name);
    // An empty result can also mean a matching line "name=" or a bare "name".
    return index < 0 ? std::string() : Value(static_cast<std::size_t>(index));
}

}  // namespace p2q
