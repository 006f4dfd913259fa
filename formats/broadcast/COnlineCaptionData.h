// The online caption data file (formats 3 and 23): a header (a 36-character signature, 0x1A, version,
// drop-frame byte, channel code, the device's mode command and an empty second block), then one record per
// caption: its length, the 11-character time code and the exact bytes a caption device of type 0 is sent
// for the caption. The reader hands every record's bytes to the CEA-608 decoder.
#pragma once

#include <string_view>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CByteSink;
class CQuilloDoc;

extern const FormatFunctions g_OnlineCaptionDataFunctions;

class COnlineCaptionData {
public:
  // The format's signature: 36 ASCII characters, no terminator.
  static constexpr std::string_view kSignature = "BWK-E Online Caption Data File, V3.0";
  static_assert(kSignature.size() == 36);
  static constexpr uint16_t kVersion = 3;
  // A record holds at most this many bytes after its length.
  static constexpr size_t kMaxRecord = 1100;
  // "Invalid DOS BWK-E online data file": the header is not as above.
  static constexpr int kErrInvalidFile = 9054;

  // Decodes every record into the current program and sets the document's time-code mode from the header.
  // 0 (also when a record ends the import early) or kErrInvalidFile.
  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
  // Formats the current program's captions for caption device type 0 (32 columns, 15 rows). 0, or the
  // error id that ended it (kErrFormatOrder, kErrExportFailed when the device cannot be put in file mode).
  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
};
