// The document's caption-building operations: a program's rows become CEA-608 caption bytes through the
// caption-device library in file mode (the row layout, preambles and attribute codes are the library's),
// timed so that a caption's End Of Caption falls on its row's start time, one pair per frame (film time
// code: five pairs every four frames). The results go into the caption cache (frame-keyed per channel),
// the caption stream store (time-coded packets per slot) or the line-21 frame table.
//
// Timing rules (the caption decoder, CCapDecoder, is their exact inverse):
//  - pop-on: the caption's bytes end with End Of Caption; the bytes start that many pairs before the row's
//    start time that the End Of Caption pair falls on the start time;
//  - paint-on, roll-up and the rest: the bytes start on the row's start time;
//  - a caption whose rows are all blank is an Erase Displayed Memory on its start time;
//  - bytes that would start before frame 0 (or before the lowest limit) start there instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/CaptionColours.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/FormatContext.h"
#include "document/RichTextContent.h"

class CQuilloDoc;
class CCaptionCache;
class CCapStream;
class CCaptionEditCtrl;
class IReporter;
struct CRowCellMemo;

// Sets a block up for building caption data: the device type, the open mark (formatting runs without a
// connection), control pairs on even byte positions, no command prefix, the caption channel and its mode
// strings, an empty output, and an Erase Displayed Memory formatted without sending it.
void PrepareFileModeBlock(CaptionDeviceBlock& block, int nDeviceType, uint16_t wChannel);

// The text of a caption cell as the device layer reads it: UTF-16 with one attribute word per unit (colour
// index in bits 0-3, 0x10 italic, 0x20 underline, 0x40 bold shown as flash, background index in bits 8-11),
// a CR at every line end, at most 1097 characters. Fills FgColour, BgColour, FirstAttr and HasAttribs.
int GetCellText(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo* pInfo, std::u16string& text,
                std::vector<uint16_t>& attribs);
// The same of a rich-text content read with `defaultFormat`; with `dropSurplusBreaks` a paragraph mark that
// directly follows another is left out (what CleanUpSpaces(CleanSurplusBreaks) would remove).
int GetContentCellText(const CRichTextContent& content, const CHARFORMAT2W& defaultFormat, bool dropSurplusBreaks,
                       CaptionLayoutInfo* pInfo, std::u16string& text, std::vector<uint16_t>& attribs);

// The layout record of a row: display mode, base row from the vertical position (the top row of a pop-on
// or paint-on caption, the base row of a roll-up), block position and indent from the horizontal
// position (0.0 left margin, -1.0 centred, -2.0 right margin, otherwise the column position x 32) and the
// row's justification. FALSE when the row does not exist.
bool GetRowLayoutInfo(const CQuilloDoc& doc, int nRow, CaptionLayoutInfo& info, int nProgram = -1);

struct CaptionBuildContext {
  CaptionDeviceBlock* m_pBlock = nullptr;  // the device facade's block, in file mode
  IReporter* m_pReporter = nullptr;
  bool m_bSuppressMessages = false;  // timing calculation: no "Error formatting row %d"
  std::string m_strMessagePrefix;    // "Error exporting Program A\n\n" during exports
  int m_nErrorId = 0;                // why a build ended early: kErrFormatOrder or kErrFormatRowFormat
  std::shared_ptr<CRowCellMemo> m_pCellMemo;  // the cells of row texts several rows share, for this build
};

// Formats rows nFirst to nLast of a program into the block's output (the first row with the caption style,
// the others appended). bAllBlank: no row of the range shows text and the mode is not pass-through. FALSE
// after a formatting error, reported as "Error formatting row %d".
bool FormatRowBytes(const CQuilloDoc& doc, CaptionBuildContext& ctx, int nFirst, int nLast, uint16_t& nDisplayMode,
                    bool& bAllBlank, int nProgram = -1);

// One built caption or trigger: its channel, the frame its bytes start on and the bytes (7-bit, pairs).
// Triggers of a caption's first row (the V-chip rating as an XDS content advisory with the network name and
// call letters when due, a Wink trigger's XDS bytes, a WebTV link and a Wink text on T2) end where the
// caption's bytes start, so that a receiver has them before the caption.
struct BuiltCaption {
  enum Kind { Caption, VChip, WebTv, WinkText, WinkXds };
  Kind m_kind = Caption;
  int m_nFirstRow = 0, m_nLastRow = 0;
  int m_nChannel = 0;  // CaptionChannel 0-8
  uint32_t m_nFrame = 0;
  std::vector<uint8_t> m_bytes;
};

struct CaptionBuildOptions {
  bool m_bDuplicateControlCodes = false;  // store every control pair twice
  bool m_bCheckOrder = false;             // start times must ascend (message 9058)
  uint32_t m_nLowestFrame = 0;            // no caption data starts before this frame
  int m_nProgram = -1;
  // Told before each caption is built a frame that no caption built from then on starts before. Never told
  // when triggers (WebTV links, Wink, V-chip) are built: they are laid out before their caption's bytes.
  std::function<void(uint32_t nFloor)> m_onFloor;
};

// Builds every caption of a program, in row order; the callback takes each one and may stop the run by
// returning FALSE. Returns the number of captions built, -1 after a formatting error or an order error.
int BuildProgramCaptions(const CQuilloDoc& doc, CaptionBuildContext& ctx, const CaptionBuildOptions& opt,
                         const std::function<bool(const BuiltCaption&)>& take);

// Encodes the program into an empty caption cache (frame-keyed per channel); the cache's single-codes flag
// tells whether control codes were stored once. FALSE when nothing was built or the build failed. The three
// options after bDuplicateCodes are taken and not read (the exports pass false, false, true): nothing of the
// build depends on them.
bool BuildCaptionStream(const CQuilloDoc& doc, CaptionBuildContext& ctx, CCaptionCache& cache, bool bDuplicateCodes,
                        bool bUnreadOption1, bool bUnreadOption2, bool bUnreadOption3, int nProgram);

// Encodes the program into a caption stream store (one slot per channel, a packet per caption at its send
// start). With bSkipOrderCheck clear the start times must ascend (string 9058). With bScc no data starts
// before nLowestFrame (3 frames later with bThreeFrame); with bThreeFrame no data starts before frame 3.
// TRUE; a row that cannot be encoded or start times out of order end the run with the context's error id set.
// The options before and after bSkipOrderCheck are taken and not read.
bool EncodeProgramRows(const CQuilloDoc& doc, CaptionBuildContext& ctx, CCapStream& stream, bool bUnreadOption1,
                       bool bSkipOrderCheck, bool bUnreadOption2, bool bThreeFrame, bool bScc, int nProgram,
                       uint32_t nLowestFrame = 0);

// The line-21 frame table: one 16-bit pair with parity per frame of a day at 30 frames per second
// (2,592,000 entries, first byte in the high 8 bits, 0x8080 where nothing is sent).
class CLine21FrameTable {
public:
  static constexpr uint32_t kFrames = 2592000;
  bool IsAllocated() const { return m_pTable != nullptr; }
  uint16_t At(uint32_t nFrame) const { return m_pTable && nFrame < kFrames ? m_pTable[nFrame] : 0x8080; }
  std::unique_ptr<uint16_t[]> m_pTable;
};
// 0 success, 1 no rows, 2 memory short, 3 stopped by the operator (Escape).
int BuildLine21FrameTable(const CQuilloDoc& doc, CaptionBuildContext& ctx, CLine21FrameTable& table, int nProgram = -1);
void FreeLine21FrameTable(CLine21FrameTable& table);
