// Fuzz target: the caption RTF reader on arbitrary bytes. Checks that the model stays consistent, that the
// canonical writer's output reads back to the same bytes, and that the caption text operations run on
// whatever the reader produced.
#include "document/CCaptionEditCtrl.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  CCaptionEditCtrl ctrl;
  ctrl.SetRtf(in);
  if (!ctrl.Content().IsConsistent()) std::abort();
  std::string once = ctrl.GetRtf();
  for (unsigned char c : once)
    if (c >= 0x80) std::abort();
  CCaptionEditCtrl again;
  again.SetRtf(once);
  if (again.GetRtf() != once || again.GetTextEx() != ctrl.GetTextEx()) std::abort();
  if (ctrl.GetTextLengthEx() < 2000) {
    ctrl.SquareUp(static_cast<int>(size & 1));
    ctrl.Compress(32, 1);
    ctrl.Expand(32, 0);
    ctrl.CleanUpSpaces(0x3F);
    if (!ctrl.Content().IsConsistent()) std::abort();
  }
  return 0;
}
