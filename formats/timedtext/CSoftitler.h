// Softitler text subtitles (import 113, *.txt): entries "[n]", an in time and an out time ("hh:mm:ss:ff" in
// the document's mode) and text lines with the tags [I], [/I] and [TOP], up to "[/BODY]". The file is 8-bit
// (UTF-8 where the bytes form UTF-8), UTF-16 in either byte order or UTF-32 big-endian, told by its
// byte-order mark.
#pragma once

#include <string>

#include "document/CTimecode.h"
#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CQuilloDoc;
struct ImportOptions;

extern const FormatFunctions g_SoftitlerFunctions;  // 113

class CSoftitler {
public:
  // A line longer than this ends the reading (the part read is used).
  static constexpr size_t kMaxLine = 3000;

  // Reads the entries into rows of the current program. 0.
  int Import(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx);

private:
  void ProcessSubtitle(CQuilloDoc& doc, const CTimecode& in, const CTimecode& out, const std::u16string& text);

  CTimecode m_tcPrevOut;
  bool m_bWrote = false;
};
