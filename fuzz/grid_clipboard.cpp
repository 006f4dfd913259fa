// Fuzz target: the caption grid's clipboard block pasted into a small program.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/CQuilloDoc.h"
#include "grid/CFormGridCore.h"

namespace {
// Offers the fuzzed bytes under the grid's own format alone. SetData reports success but drops
// what it is given, so block stays the input for both pastes.
struct Clip : IGridClipboard {
  std::string block;
  bool HasFormat(const std::string& m) const override { return m == kGridClipboardMime; }
  std::string GetData(const std::string&) const override { return block; }
  bool SetData(const std::vector<std::pair<std::string, std::string>>&) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQuilloDoc doc;
  CFormGridCore grid;
  Clip clip;
  clip.block.assign(reinterpret_cast<const char*>(data), size);
  grid.Attach(&doc, nullptr, nullptr);
  grid.SetClipboard(&clip);
  grid.MoveCurrentCell(2, COL_TEXT);
  grid.Paste();
  // The second paste meets a selection of several rows, on top of whatever the first one left.
  grid.SelectRows(1, 3);
  grid.Paste();
  // Takes back edits until Undo reports there is nothing more.
  while (grid.Undo()) {
  }
  return 0;
}
