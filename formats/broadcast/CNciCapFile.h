// NCI CAP caption file (id 61, import only): a binary caption database of a 32-byte header, a slate, an index
// of 14-byte caption records and a pool of chained 64-byte text blocks. Each record's positioned lines become
// CEA-608 CC1 bytes (loading codes, preamble address codes, characters, display codes) in a caption cache at
// its appear time, which the import then decodes into rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CCaptionCache;
class CQuilloDoc;
class IReporter;
struct ImportOptions;

extern const FormatFunctions g_NciCapFunctions;

class CNciCapFile {
public:
  static constexpr size_t kHeaderBytes = 32;
  static constexpr size_t kIndexEntryBytes = 14;
  static constexpr size_t kBlockBytes = 64;
  static constexpr size_t kMaxRecordText = 2047;
  static constexpr int kMaxChainBlocks = 34;

  // The 608 bytes of one NCI character (a special-character pair, a fallback and an extended pair, or one
  // byte); empty for a character that is dropped.
  static std::vector<uint8_t> CharacterBytes(uint8_t c);
  // The 608 bytes of a caption record's text; nThreeByte counts the characters that became three bytes.
  static std::vector<uint8_t> CaptionBytes(std::string_view text, int& nThreeByte);

  // Reads the file into the cache (CC1 caption entries, T2 link entries) in frame order; nMode receives the
  // file's time-code mode (2 PAL2, else 1). TRUE when the whole file was read (a block chain or a record index
  // that leaves the file ends it quietly); FALSE after an error, reported through the reporter (shown outside
  // batch mode), with the entries added before it kept.
  static bool Read(const CByteSource& source, CCaptionCache& cache, int& nMode, IReporter* pReporter);

  // The import: the file's records decoded into the current program, their time codes in the file's mode.
  // 0, or kErrImportFailed after a reading error (the rows decoded before it were written).
  static int Import(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
};
