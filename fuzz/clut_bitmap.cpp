// Fuzz target: caption bitmaps loaded from random bytes, as an archive and as a BMP file; a loaded bitmap
// is stored again and must load back to the same size and bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ByteIO.h"
#include "platform/CArchive.h"
#include "video/render/CClutBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CByteSource src(data, size);
  CArchive in(src);
  CClutBitmap bm;
  if (bm.Serialize(in)) {
    CByteSink sink;
    CArchive out(sink);
    bm.Serialize(out);
    CByteSource again(sink.Bytes());
    CArchive in2(again);
    CClutBitmap back;
    if (!back.Serialize(in2) || back.ImageSize() != bm.ImageSize() ||
        std::memcmp(back.Bits(), bm.Bits(), bm.ImageSize()) != 0)
      __builtin_trap();
  }
  CClutBitmap bmp;
  bmp.LoadFromBmpBytes(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
