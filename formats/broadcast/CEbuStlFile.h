// EBU STL subtitle file (EBU Tech 3264): one General Subtitle Information block of 1024 bytes of text fields
// followed by Text and Timing Information blocks of 128 bytes. Format id 76 reads and writes it for open
// subtitles and for Level-1 teletext subtitles; the same writer lays each subtitle out as a Level-1.5 teletext
// page (ETS 300 706, X/26 enhancements) into a teletext cache for the OP-47 exports.
// The character code tables of the subtitle text (ISO/IEC 6937 Latin, ISO/IEC 8859-5 to -8) and the PC code
// pages of the header texts are constant data in CEbuStlTables.cpp; the page builder is CEbuStlTeletext.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/CCaptionEditCtrl.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CByteSource;
class CQuilloDoc;
class CTeletextCache;
class IReporter;
struct ImportOptions;

extern const FormatFunctions g_EbuStlFunctions;  // format id 76

inline constexpr size_t kEbuGsiSize = 1024;
inline constexpr size_t kEbuTtiSize = 128;
inline constexpr size_t kEbuTextFieldSize = 112;

// The unpacked GSI: the 31 fields in their order, each followed by a NUL byte (field k starts at its GSI
// offset plus k), 1055 bytes in all.
struct EbuGsiFields {
  enum Field : int {
    CPN, DFC, DSC, CCT, LC, OPT, OET, TPT, TET, TN, TCD, SLR, CD, RD, RN, TNB, TNS, TNG, MNC, MNR, TCS, TCP, TCF,
    TND, DSN, CO, PUB, EN, ECD, SPARE, UDA,
    kFieldCount
  };
  struct FieldSpec {
    const char* pszCode;
    uint16_t nOffset;  // in the GSI block
    uint16_t nWidth;
  };
  static const FieldSpec kFields[kFieldCount];
  static constexpr size_t kSize = kEbuGsiSize + kFieldCount;

  std::array<char, kSize> m_bytes{};

  // The field as a NUL-terminated text (its full width, blanks included).
  const char* Get(Field f) const { return m_bytes.data() + kFields[f].nOffset + f; }
  std::string_view View(Field f) const { return {Get(f), kFields[f].nWidth}; }
  // Writes a text into the field, cut at the width and padded with blanks.
  void Set(Field f, std::string_view text);
  // The leading decimal number of the field (blanks before it skipped), 0 when it has none.
  int Number(Field f) const;
};

// The header of one TTI block (the text field apart).
struct EbuTtiHeader {
  uint8_t SGN = 0;
  uint16_t SN = 0;
  uint8_t EBN = 0xFF;
  uint8_t CS = 0;
  uint8_t TCI[4] = {};  // hours, minutes, seconds, frames
  uint8_t TCO[4] = {};
  uint8_t VP = 0;
  uint8_t JC = 0;
  uint8_t CF = 0;

  // Parse and build of the first 16 bytes of a block.
  static EbuTtiHeader Parse(const uint8_t* pBlock);
  void Build(uint8_t* pBlock) const;
};

// What the two export passes share.
struct EbuExportWork {
  EbuStlHeaderValues settings;
  int nTNB = 0;
  int nTNS = 0;
  int nMNC = 40;
  int nMNR = 14;
  int nTcp[4] = {};    // start of programme: hours, minutes, seconds, frames
  int nFirst[4] = {};  // the first subtitle's start
  bool bFirstSet = false;
  int nUnencodable[5] = {};  // characters each character code table could not encode
};

class CEbuStlFile {
public:
  // Error id of the export ("Error exporting the file."): a pass that could not run.
  static constexpr int kErrorExport = kErrExportFailed;
  // A subtitle's text stops growing after this many blocks (the writer's limit of 26,992 bytes).
  static constexpr int kMaxBlocksPerSubtitle = 241;
  // The members of a cumulative set a subtitle's caption shows at most (its latest ones): each member adds
  // a caption row for every member before it, so this bounds the rows one subtitle makes.
  static constexpr size_t kMaxCumulativeSubtitles = 24;
  // Teletext page grid.
  static constexpr int kPageRows = 23;
  static constexpr int kPageColumns = 40;
  static constexpr int kMaxTriplets = 207;
  static constexpr size_t kMaxCacheItemBytes = 1599;

  CEbuStlFile();
  virtual ~CEbuStlFile();
  CEbuStlFile(const CEbuStlFile&) = delete;
  CEbuStlFile& operator=(const CEbuStlFile&) = delete;

  // --- the format entries ---------------------------------------------------------------------------

  // Reads the file into the document's current program: 0 (also for a file that ends early or an import the
  // operator abandoned, whose rows stay), or kErrImportFailed when the header cannot be read.
  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
  // Writes the current program as an STL file: 0 or an error id.
  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);

  // --- reading --------------------------------------------------------------------------------------

  // 0 when the file was read (also when it ends early), -1 when its GSI block could not be read, -2 when the
  // operator abandoned (the rows read so far and the closing blank row stay).
  int doImportEBUSubtitleFile(CByteSource& source, CQuilloDoc& doc, IReporter& reporter);
  // The header values of the last file imported by this object.
  const EbuStlHeaderValues& ImportedGsi() const { return m_imported; }

  // Adds one subtitle as rows: a blank row at the previous out time when a gap of more than one frame lies
  // before it, then the caption row. `prevOut` is the caller's and is updated; `fVertPos` is a row position
  // value; `nJC` the TTI justification code; `text` TTI text-field bytes; with `bBlankRule` no blank row comes
  // after a blank subtitle or before one.
  void InsertRowIntoDatabase(CQuilloDoc& doc, CCaptionEditCtrl& ctrl, CTimecode in, CTimecode out,
                             CTimecode& prevOut, int nTable, float fVertPos, int nJC,
                             const std::vector<uint8_t>& text, bool bBlankRule);

  static void UnpackGsi(const uint8_t* pGsi, EbuGsiFields& fields);
  static void PackGsi(const EbuGsiFields& fields, uint8_t* pGsi);

  // --- writing --------------------------------------------------------------------------------------

  // Runs both passes and writes the GSI and the TTI blocks into the sink: 0 or an error id (the sink then
  // holds a partial file the caller throws away).
  int ExportFile(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);

  // Builds the current program as teletext subtitle pages into the cache, exactly as a file is built but with
  // every subtitle laid out as a teletext page (display mode teletext and double height from
  // options.TeletextDoubleHeight for the call, the national option from options.TeletextNationalOption).
  // The cache keeps its items for the caller. Returns 0, or an error id when a pass fails (the cache must then
  // not be used).
  int ExportToTeletextCache(const CQuilloDoc& doc, const ExportOptions& options, CTeletextCache* pCache,
                            const FormatContext& ctx);

  // Both passes; the GSI goes into the sink when there is one. 0 or an error id.
  int genEBUDotSTLData(const CQuilloDoc& doc, CByteSink* pSink, EbuExportWork& work, const ExportOptions& options,
                       const FormatContext& ctx);
  // One pass over the current program: FALSE when it ran to its end (also after the operator's Cancel), TRUE
  // when it failed.
  bool saveEBUDotSTLData(const CQuilloDoc& doc, EbuExportWork& work, CByteSink* pSink, bool bFirstPass,
                         const ExportOptions& options, const FormatContext& ctx);
  // Fills the unpacked GSI for writing; returns the number of header characters the code page could not hold.
  int buildEBUSubtitleHeader(EbuGsiFields& fields, const EbuExportWork& work, const CQuilloDoc& doc,
                             const FormatContext& ctx);

  // --- the teletext page builder ------------------------------------------------------------------

  // Lays one subtitle (its header and text bytes without the 0x8F terminator) out as a teletext page into the
  // cache set by ExportToTeletextCache, with a clearing item before it after a gap. 0, or an error id when no
  // cache is set.
  int WriteTtiBlockToCache(const CQuilloDoc& doc, const EbuTtiHeader& header, const std::vector<uint8_t>& text);
  // Appends an X/26 triplet (row from 0), preceded by a set-active-position triplet when the row changes;
  // nothing once the table holds kMaxTriplets.
  void AddEnhancementTriplet(int nRow, int nColumn, int nMode, int nData);
  // The teletext national option the page builder maps for (0 English, 5 Portuguese/Spanish).
  void SetTeletextNationalOption(int n) { m_nNationalOption = n; }
  void SetTeletextCache(CTeletextCache* pCache, int nTimeCodeMode);

  // --- character tables ----------------------------------------------------------------------------

  // Character code tables of the subtitle text: 0 Latin, 1 Latin/Cyrillic, 2 Latin/Arabic, 3 Latin/Greek,
  // 4 Latin/Hebrew.
  static constexpr int kTableCount = 5;
  // The code a byte or pair reads as when the table has no character for it.
  static constexpr char32_t kUnmapped = 0xFFFD;

  // Clears `out` and appends one code per character of the TTI bytes (control bytes below 0xA0 as themselves;
  // an unmapped byte or pair as kUnmapped; bytes of an unknown table dropped).
  static void TtiToUnicode(int nTable, const uint8_t* pBytes, size_t nCount, std::vector<char32_t>& out);
  static void TtiToUnicode(int nTable, const std::vector<uint8_t>& bytes, std::vector<char32_t>& out) {
    TtiToUnicode(nTable, bytes.data(), bytes.size(), out);
  }
  // The byte (and for a diacritic pair the second byte) of a code; both -1 when it cannot be encoded.
  static void UnicodeToTti(int nTable, char32_t code, int& nFirst, int& nSecond);
  // Appends each code's bytes, or a blank for a code that cannot be encoded; returns how many could not.
  static int UnicodeToTtiText(int nTable, const std::vector<char32_t>& codes, std::vector<uint8_t>& out);
  // The first diacritic pair of the Latin table that gives the code; FALSE when none does.
  static bool FindDiacriticPair(char32_t code, uint8_t& nDiacritic, uint8_t& nLetter);
  // The code of a diacritic byte 0xC0 to 0xCF and the byte after it.
  static char32_t ComposeDiacritic(uint8_t nDiacritic, uint8_t nLetter);
  // The index 0 to 95 of the code in the upper half of the table (byte 0xA0 + index), -1 when absent.
  static int FindInCharTable(int nTable, char32_t code);
  // The code of an upper-half byte 0xA0 to 0xFF in a table, -1 when unmapped.
  static int32_t CharTableEntry(int nTable, uint8_t nByte);
  // The number of diacritic pairs and one of them (diacritic byte, letter, code).
  static size_t DiacriticPairCount();
  static void DiacriticPair(size_t i, uint8_t& nDiacritic, uint8_t& nLetter, char16_t& code);

  // Header texts through the GSI code page: the output (width blanks and a NUL) holds each UTF-16 unit the
  // code page has; returns the number of units dropped.
  static int EncodeGsiText(uint16_t nCodePage, std::u16string_view text, char* pOut, int nWidth);
  // The byte of each character (the first equal entry), -1 for one the code page lacks.
  static void EncodeCodePage(uint16_t nCodePage, const char16_t* pChars, size_t nCount, int* pOut);
  // The UTF-16 character of a byte in a code page, 0xFFFF for none (an unknown code page as 437).
  static char16_t CodePageEntry(uint16_t nCodePage, uint8_t nByte);

  static const char* CharCodeTableName(int nTable);
  static const char* CodePageName(int nCodePage);

  // The teletext mapping of Latin text, in place, up to the 0x8F terminator.
  static void MapToTeletextEnglish(std::vector<uint16_t>& codes);
  static void MapToTeletextSpanish(std::vector<uint16_t>& codes);
  // The character a G2 code 0xA0 to 0xFF is shown as on the page (its substitute in the basic set).
  static uint8_t G2PageSubstitute(uint16_t code);

  // --- state of one operation ------------------------------------------------------------------------

  // The page being built (the grid and the triplet table), kept after each WriteTtiBlockToCache.
  uint8_t m_page[kPageRows][kPageColumns] = {};
  uint8_t m_triplets[kMaxTriplets + 1][3] = {};  // and room for the termination marker
  int m_nTriplets = 0;
  int m_nLastTripletRow = -1;

private:
  bool m_bLastInsertedRowWasBlank = true;
  bool m_bAbort = false;
  bool m_bCacheMode = false;
  CTeletextCache* m_pCache = nullptr;
  CTimecode m_lastCacheOut;
  int m_nNationalOption = 0;
  EbuStlHeaderValues m_imported;
  CCaptionEditCtrl m_ctrl;  // the working control of the export passes
};
