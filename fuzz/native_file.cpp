// Fuzz target: the native caption document reader on arbitrary bytes. Half of the inputs get a valid
// trailer (end marker and checksum) appended, so the body parser is reached past the checksum. A read that
// fails must leave the document as it was; a read that succeeds must save and load again to the same bytes.
#include "document/CNativeFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/CQuilloDoc.h"
#include "platform/ByteIO.h"
#include "platform/Crc32.h"

namespace {

void AppendDWord(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

void Check(const std::string& bytes) {
  CQuilloDoc doc;
  CByteSink before;
  CNativeFile::Write(doc, before);
  CByteSource src(bytes);
  if (CNativeFile::Read(src, doc) != 0) {
    CByteSink after;
    CNativeFile::Write(doc, after);
    if (after.Bytes() != before.Bytes()) std::abort();
    return;
  }
  CByteSink once;
  CNativeFile::Write(doc, once);
  CQuilloDoc again;
  CByteSource src2(once.Bytes());
  if (CNativeFile::Read(src2, again) != 0) std::abort();
  CByteSink twice;
  CNativeFile::Write(again, twice);
  if (twice.Bytes() != once.Bytes()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  Check(in);
  if (size > 0 && (data[0] & 1)) {
    std::string sealed = in;
    AppendDWord(sealed, 0x444E4551);
    AppendDWord(sealed, Crc32(reinterpret_cast<const uint8_t*>(sealed.data()), sealed.size()));
    Check(sealed);
  }
  return 0;
}
