// Fuzz target: shot-change analysis XML from random bytes: every record's frames are counted elements in
// order, first at or before last.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "media/outside/MediaWorkflows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ShotChangeItem> items;
  size_t steps = 0;
  ReadShotChangeXml(std::string_view(reinterpret_cast<const char*>(data), size), 25.0, items,
                    [&](size_t at) {
                      if (at > size) __builtin_trap();
                      ++steps;
                    });
  int32_t last = -1;
  for (const ShotChangeItem& i : items) {
    if (i.m_nType != 1 || i.m_nFirstFrame <= last || i.m_nLastFrame < i.m_nFirstFrame) __builtin_trap();
    last = i.m_nLastFrame;
  }
  if (items.size() > steps) __builtin_trap();
  return 0;
}
