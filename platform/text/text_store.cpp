/*
 * Appends texts to one shared byte buffer and hands out offset and size pairs, which Get turns
 * back into views.
 */
#include "platform/text/text_store.h"

#include "platform/error.h"

namespace p2q {

TextStore::Ref TextStore::Add(std::optional<std::string_view> text) {
    if (!text) return Ref{bytes_.size(), kNull};
    // A size equal to kNull would read back as null, so the limit shuts it out.
    if (text->size() >= kNull) throw Error(ErrorKind::Refused, "a value of 4 GB or more cannot be kept");
    const Ref ref{bytes_.size(), static_cast<std::uint32_t>(text->size())};
    Append(bytes_, *text);
    return ref;
}

std::optional<std::string_view> TextStore::Get(Ref ref) const {
    if (ref.size == kNull) return std::nullopt;
    return ViewOf(bytes_).substr(ref.offset, ref.size);
}

void TextStore::Release() { bytes_.Release(); }

}  // namespace p2q
