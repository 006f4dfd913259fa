// Caption Inc. file (id 9, *.cin): CEA-608 CC1 data for online encoders: a 256-byte header, then for each
// CC1 packet a time line (0xFE, the byte count in three digits, hhmmssff) and a data line of the packet's
// bytes without parity and without 0x00 bytes. A time line 0xFE "-" is a clear at that time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CByteSource;
class CCapStream;
class CQuilloDoc;
struct ImportOptions;
struct ExportOptions;

extern const FormatFunctions g_CaptionIncFunctions;

class CCaptionIncFile {
public:
  static constexpr int kErrInvalidFile = 9055;  // "Invalid Caption Inc. online data file"
  static constexpr int kErrExport = 9506;       // "Error exporting the Caption Inc. file."
  static constexpr uint8_t kTimeMark = 0xFE;
  static constexpr size_t kHeaderBytes = 256;

  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);

  // The 256-byte header: the output file's name (first 8 characters), the first and latest packet times,
  // "program description", the creator, "N" or "D" and CR LF.
  static std::string BuildHeader(const std::string& strOutputPath, const CCapStream& stream, int nMode);
  // Drains the stream's CC1 packets into records, pass by pass (see the writer).
  static void WriteRecords(CCapStream& stream, std::string& out, IReporter* pReporter);

  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
};
