// Timed text (TTML and its SMPTE-TT, IMSC, Netflix and iTunes profiles): the importer that turns a
// document's paragraphs (or the CEA-608 data it carries) into caption rows, and the exporter that writes the
// current program laid out on the CEA-608 caption grid, optionally with the program's 608 data embedded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/CaptionTextCompose.h"
#include "formats/common/FormatDescriptor.h"
#include "formats/common/XmlTree.h"
#include "formats/timedtext/TtmlValues.h"

class CByteSink;
class CByteSource;
class CCaptionCache;
class CQuilloDoc;
class IReporter;
struct ImportOptions;
struct ExportOptions;

// The format ids of the family.
enum TimedTextFormatId : int {
  TtFormat_Ttml = 75,          // import: any TTML; export: SMPTE-TT
  TtFormat_Magic = 81,         // export only
  TtFormat_Pac = 90,           // import only, through an outside converter that is not part of this system
  TtFormat_NetflixCc = 96,     // Netflix captions (import reads it as TTML)
  TtFormat_NetflixSdh = 97,    // export only
  TtFormat_ImscText = 110,     // IMSC 1.0 text captions (import as 75)
  TtFormat_Itt = 111,          // iTunes timed text, import only
  TtFormat_ImscSubtitle = 112, // IMSC 1.0 text subtitles (import as 75; written by the image export)
};

extern const FormatFunctions g_TtmlFunctions;          // 75
extern const FormatFunctions g_MagicTtFunctions;       // 81
extern const FormatFunctions g_PacFunctions;           // 90
extern const FormatFunctions g_NetflixCcFunctions;     // 96
extern const FormatFunctions g_NetflixSdhFunctions;    // 97
extern const FormatFunctions g_IttFunctions;           // 111
extern const FormatFunctions g_ImscSubtitleFunctions;  // 112 (the writer is the image export's)
// The reader of id 110 (its format entry is the IMSC writer's, formats/broadcast/CImsc.h).
int ReadImscText(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);

// The styling the last import of ids 75, 110 or 112 found, for the batch job and the image subtitle export.
struct ImportedTtStyle {
  int bAnySet = 0;
  int bFamilySet = 0;
  std::u16string strFamily;
  int nFontSize = -1;  // twips
  int nTextColor = -1;
  int bOutlineSet = 0;
  int bOutlineOn = 0;
  int nOutlineColor = -1;
  int nOutlineType = -1;  // 2: outline
  int nBackgroundColor = -1;
  int nBackgroundAlpha = -1;
  int nVideoMode = -1;
  void Reset() { *this = ImportedTtStyle{}; }
};
ImportedTtStyle& LastImportedTtStyle();

// Base64 of RFC 4648: appends the text of the bytes.
void Base64Encode(const uint8_t* pBytes, size_t nCount, std::string& out);
// One group of four characters to 0 to 3 bytes (0 for a group that is not Base64).
int Base64DecodeQuad(const char* pQuad, uint8_t* pOut);

// The CEA-608 data of an smpte:data element: Base64 text (white space anywhere) into packets of four bytes,
// the field-1 pair and the field-2 pair, each handed on with its frame. The first packet belongs to the
// start frame; in FILM mode five packets cover four frames.
class C608DataDecoder {
public:
  using PacketFn = void (*)(void* pUser, uint32_t nFrame, const uint8_t* pPacket);
  C608DataDecoder(uint32_t nStartFrame, bool bFilm, PacketFn fn, void* pUser)
      : m_nFrame(nStartFrame), m_bFilm(bFilm), m_fn(fn), m_pUser(pUser) {}
  void Feed(std::string_view text);
  size_t Packets() const { return m_nPackets; }

private:
  uint32_t m_nFrame;
  bool m_bFilm;
  bool m_bHold = false;
  PacketFn m_fn;
  void* m_pUser;
  char m_quad[4] = {};
  int m_nQuad = 0;
  uint8_t m_bytes[8] = {};
  int m_nBytes = 0;
  size_t m_nPackets = 0;
};

class CSmpteTt {
public:
  CSmpteTt();
  ~CSmpteTt();

  // --- import ---------------------------------------------------------------------------------------------
  // A paragraph keeps at most this many UTF-16 units, a pending caption this many stacked paragraphs.
  static constexpr size_t kMaxParagraphChars = 1101;
  static constexpr size_t kMaxPendingParagraphs = 16;

  // Reads the document into the current program of `doc` (rows after its last row). 0, or kErrImportFailed
  // for a PAC file (no converter) or a document over CXmlTree::kMaxBytes (nothing is imported).
  int Import(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx,
             int nFormatId);

  // Each paragraph's decoded begin and end as frames of the import rate (-1 where absent), with the body and
  // division offsets applied, as a batch import at `nFrameRateIndex` reads them. For the developer probe.
  struct ParagraphTimes {
    int64_t nBegin = -1, nEnd = -1;
  };
  static std::vector<ParagraphTimes> ListParagraphTimes(std::string_view bytes, int nFrameRateIndex, int nMode,
                                                        double* pRate = nullptr);

  // --- export ---------------------------------------------------------------------------------------------
  // Writes ids 75, 81, 96 and 97. 0, kErrFormatNoRows for a program without rows, or the id of a failed
  // caption build (608 data).
  int Export(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
             int nFormatId);

  // The packets of the 608 data element for frames nStart to nEnd of the cache: four bytes each (field 1
  // pair, field 2 pair, odd parity); in FILM mode five packets cover four frames.
  static std::vector<uint8_t> Build608Packets(const CCaptionCache& cache, int64_t nStart, int64_t nEnd, bool bFilm);
  // The bytes as Base64 lines of four blanks and at most 64 characters.
  static void AppendBase64Lines(const std::vector<uint8_t>& bytes, std::string& out);

private:
  struct Impl;
  std::unique_ptr<Impl> m_p;
};
