#pragma once
// Usage maps: which pages belong to a table. A map is a row holding either a bitmap with its
// start page (inline) or the numbers of bitmap pages that each cover a run of pages (reference).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_file.h"

namespace p2q::jet {

// The pages that the map at `where` marks, ascending. `what` names the map's owner in messages.
// Fails with Error(Format) when the map row or a bitmap page is damaged or names a page beyond
// the end of the file.
std::vector<std::uint32_t> ReadUsageMap(const JetFile& file, RowPointer where, const std::string& what);

// Marks `page` in the map at `where`, turning an inline map into a reference map (with new bitmap
// pages appended to the file) when the page lies outside what the inline bitmap covers.
void AddToUsageMap(JetFile& file, RowPointer where, std::uint32_t page, const std::string& what);

// The bytes of a reference map row of `size` bytes with no bitmap page yet.
std::string EmptyReferenceMap(std::size_t size);

}  // namespace p2q::jet
