// The DOS caption data file (format 2): 8-bit text, a header line "~BWKC...", then one record per caption:
// an 11-character time code, 0xB3, a four-character placement field (column / 4, "C" or "N", the first
// caption row in hexadecimal, the attribute letter), 0xB3 and the caption text, its rows separated by "\"
// and coloured or styled by one-byte toggles. Records whose text begins with "^" set the display mode.
#pragma once

#include <string>
#include <string_view>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CByteSink;
class CQuilloDoc;

extern const FormatFunctions g_DosCaptionDataFunctions;

class CDosCaptionData {
public:
  // "Invalid DOS BWK-C data file": a first line longer than 5 characters that does not begin "~BWKC".
  static constexpr int kErrInvalidFile = 9051;
  static constexpr char kSeparator = '\xB3';

  // Appends one row per record to the current program. 0 or kErrInvalidFile.
  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
  // Writes every row of the current program, each record closing the toggles it opened. 0.
  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);

  // The colour toggle byte of a caption colour index (1 to 6), 0 for white and the others.
  static char ColourByte(int nIndex);
};
