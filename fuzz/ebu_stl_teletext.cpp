// Fuzz target: WriteTtiBlockToCache on random TTI headers and text under both national options; the page must
// stay in its 23 x 40 grid, the triplets within 207 and the termination marker (16 enhancement packets), and
// each cache item within 1599 bytes of whole 41-byte entries.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/CTeletextCache.h"
#include "document/CQuilloDoc.h"
#include "formats/broadcast/CEbuStlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17) return 0;
  CQuilloDoc doc;
  doc.SetTimeCodeMode(data[0] & 3);
  CTeletextCache cache;
  CEbuStlFile stl;
  stl.SetTeletextCache(&cache, data[0] & 3);
  stl.SetTeletextNationalOption(data[0] & 4 ? 5 : 0);
  size_t off = 1;
  while (off + 16 <= size) {
    const EbuTtiHeader h = EbuTtiHeader::Parse(data + off);
    off += 16;
    size_t n = h.CF;  // the length of this subtitle's text
    if (n > size - off) n = size - off;
    std::vector<uint8_t> text(data + off, data + off + n);
    off += n;
    if (stl.WriteTtiBlockToCache(doc, h, text) != 0) __builtin_trap();
    if (stl.m_nTriplets < 0 || stl.m_nTriplets > CEbuStlFile::kMaxTriplets + 1) __builtin_trap();
  }
  for (const CTeletextCacheItem& item : cache.Items()) {
    if (item.m_data.size() > CEbuStlFile::kMaxCacheItemBytes) __builtin_trap();
    if (item.m_data.size() % CTeletextCacheItem::kEntrySize) __builtin_trap();
    size_t packets = 0;
    for (size_t e = 0; e < item.EntryCount(); ++e) {
      const uint8_t row = item.m_data[e * CTeletextCacheItem::kEntrySize];
      if (row == 26) ++packets;
      else if (row < 1 || row > 23) __builtin_trap();
    }
    if (packets > 16) __builtin_trap();
  }
  return 0;
}
