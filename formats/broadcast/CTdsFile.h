// Caption Center TDS file ("Timecoded Data Services", id 11): CEA-608 line-21 data as 8-bit text: a title
// line, sections introduced by 0xF8, a header section declaring the streams and their caption channels, and
// a data section of 0xF9 time lines and 0xFA data lines in which 0xFB marks a control pair in hexadecimal.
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

extern const FormatFunctions g_TdsFunctions;

class CTdsFile {
public:
  static constexpr int kErrInvalidFile = 9056;  // "Invalid Caption Center data file" (batch exit code 100)
  static constexpr size_t kMaxLineBytes = 3000;
  static constexpr int kMaxStreams = 16;
  static constexpr uint8_t kSectionMark = 0xF8, kTimeMark = 0xF9, kDataMark = 0xFA, kPairMark = 0xFB;

  // The bytes of a data line's packet text (from its third character on): a 0xFB with at least two
  // characters after it is a control byte in two hexadecimal digits and the character after them (0 when
  // the line ends after the digits); for a field-2 stream 0x14 or 0x1C followed by 0x20..0x2F becomes 0x15 or
  // 0x1D; pairs go on even positions (a 0x00 pads) and, when the stream's control codes were doubled, twice.
  static void DecodeDataText(std::string_view text, bool bField2, bool bDoubled, std::vector<uint8_t>& bytes);

  // Reads the file into the current program through the 608 decoder: 0, or kErrInvalidFile for a missing,
  // overlong or different title line.
  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);

  // Appends the file of a caption cache: lines 1 to 15 and the data lines of the first channel CC1..T4 that
  // holds data; nothing when no channel does. nMode is the document's time-code mode.
  static void WriteCache(const CCaptionCache& cache, int nMode, std::string& out);

  // Encodes the current program into a caption cache and writes it; 0 or an error id (kErrExportFailed when
  // nothing could be built).
  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
};
