// ProCAP transfer file (id 82): CEA-608 caption data as 8-bit text: a block of header lines, then one line
// per frame that holds data ("\ TC:  hh:mm:ss;ff  " and, after 0xB6, the bytes as themselves, control pairs
// after 0xF7 as four hexadecimal digits and other bytes after 0xA7 as two). A reader also takes the three
// bytes EF BF BD (a marker that went through a UTF-8 conversion) in place of any marker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CByteSource;
class CCaptionCache;
class CQuilloDoc;
struct ImportOptions;
struct ExportOptions;

extern const FormatFunctions g_ProCapFunctions;

class CProCapFile {
public:
  static constexpr uint8_t kDataMark = 0xB6, kPairMark = 0xF7, kByteMark = 0xA7;

  // Parses a data line: its time-code text and its bytes. FALSE for a line that is not one (header lines,
  // comments, damage).
  static bool ParseLine(std::string_view line, std::string_view& timecode, std::vector<uint8_t>& bytes);
  // The encoded data of one frame's bytes (what follows the 0xB6 marker).
  static void EncodeBytes(const uint8_t* pBytes, size_t nCount, std::string& out);
  // The 22 header lines, with the date and time of a moment.
  static void WriteHeader(int64_t nNowSeconds, std::string& out);
  // The data lines of a caption cache's CC1 bytes, in the document's time-code mode.
  static void WriteCache(const CCaptionCache& cache, int nMode, std::string& out, const FormatContext* pCtx);

  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
};
