// Caption data decoder: turns time-coded CEA-608 byte pairs of line 21 (fields 1 and 2) into caption rows:
// CC1-CC4 in pop-on, paint-on and roll-up, the text channels T1-T4, and XDS (V-chip ratings), with the
// WebTV link and Wink triggers carried on T2. CEA-608-E sections 6 to 9.
//
// The decoder is a state machine fed one byte pair at a time (Feed). It owns no file, clock or thread;
// finished rows go out through ICaptionRowSink in time order. DecodeCaptionFileData paces a byte string
// of one field over frames (one pair per frame, in film mode a second pair on every fourth frame).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "codec/Cea608Codes.h"
#include "codec/ICaptionRowSink.h"

class CTimecode;
class CCdp;
struct CCdpServiceInfo;
class CQuilloDoc;
class CCaptionEditCtrl;
class CCaptionRowDocWriter;

// The row notice a decoder gives after each row it wrote (WM_RETRIEVE_PROGRESS to the Retrieve Caption
// window in the interactive shell: wParam the next row, lParam the CaptionChannel of the row).
class ICaptionDecoderNotify {
public:
  virtual ~ICaptionDecoderNotify() = default;
  virtual void OnRowWritten(int nNextRow, int nChannel) = 0;
};

// One time-coded block of caption bytes of one field, decoded at once by CCapDecoder::DecodeItem.
class CCapDecoderItem {
public:
  void Reset() {
    m_bytes.clear();
    m_nFrame = 0;
  }
  void SetTimecode(uint32_t nFrame, int nTimeCodeMode) {
    m_nFrame = nFrame;
    m_nTimeCodeMode = nTimeCodeMode;
  }
  void SetTimecode(const CTimecode& tc);
  void AddByte(uint8_t b) { m_bytes.push_back(b); }

  uint32_t m_nFrame = 0;
  int m_nTimeCodeMode = 0;
  int m_nField = 0;  // 0 field 1, 1 field 2
  std::vector<uint8_t> m_bytes;
};

// One received line-21 byte: bit 7 set marks field 2, the low 7 bits are the data without parity.
struct CCapDecoderByte {
  uint32_t m_nFrame = 0;
  int m_nTimeCodeMode = 0;
  uint8_t m_byte = 0;
};

class CCapDecoder {
public:
  // Bytes one DecodeCaptionFileData call may pass, padding included.
  static constexpr size_t kMaxCallBytes = 1100;

  CCapDecoder();
  ~CCapDecoder();
  CCapDecoder(const CCapDecoder&) = delete;
  CCapDecoder& operator=(const CCapDecoder&) = delete;

  // Binds the row sink (the document adapter or a collector) and the notify target, inserts from
  // nFirstRow, clears all state and the two reader options.
  void Init(ICaptionDecoderNotify* pNotify, ICaptionRowSink* pSink, int nFirstRow, int nTimeCodeMode = 0);
  // The same into a program of the document, composing the text in pCtrl (null: the document's control);
  // the document's time-code mode counts the frames.
  void Init(ICaptionDecoderNotify* pNotify, CQuilloDoc* pDoc, CCaptionEditCtrl* pCtrl, int nFirstRow);

  // Channels (CaptionChannelMask) and triggers decoded. A decoder whose options are never set decodes CC1.
  void SetOptions(uint32_t nChannelMask, bool bWebTvLinks, bool bWinkText, bool bWinkXds, bool bVChip,
                  bool bWideScreenDefault);

  // Start of a run: empties the queues, clears time codes and channel state, resets trigger decoding.
  void BeginDecoding();
  // Queues a byte string of one field (0 field 1, 1 field 2) starting at a frame: see the pacing rules
  // in the source. FALSE, with nothing queued, when the bytes (padding included) exceed kMaxCallBytes.
  bool DecodeCaptionFileData(uint32_t nFrame, const uint8_t* pBytes, size_t nCount, int nField);
  bool DecodeCaptionFileData(const CTimecode& tc, const uint8_t* pBytes, size_t nCount, int nField);
  // The same for bytes that may grow past kMaxCallBytes by their pads: refused bytes are passed in two
  // halves of whole pairs, the second continuing from the end of the first. FALSE only for a bad field.
  bool DecodeCaptionFileDataInParts(uint32_t nFrame, const uint8_t* pBytes, size_t nCount, int nField);
  // Interprets one item of 608 bytes at once; with bFlush writes what is pending as rows.
  bool DecodeItem(const CCapDecoderItem& item, bool bFlush);
  // Flushes every channel and writes the captions still pending as rows.
  void EndDecoding();
  // Writes the pending captions (same as EndDecoding; kept for the live retrieval path).
  void FinishDecoding();

  // Live retrieval: pairs the byte with the next byte of its field and decodes; TRUE when rows changed.
  bool ProcessRetrievedByte(const CCapDecoderByte& b);
  void ResetChannels();
  void ResetTriggers();

  // The state machine: one pair (parity bits are ignored) of a field at a frame.
  void Feed(uint8_t b1, uint8_t b2, int nField, uint32_t nFrame);

  // --- CEA-708: the DTVCC service decoders hook in here (codec708; defined in Cea708CapDecoder.cpp). ---
  // One DTVCC cc_data triplet of the source (cc_type 3 starts a packet, 2 continues it).
  void AddDtvccData(uint32_t nFrame, uint8_t nMarker, uint8_t nData1, uint8_t nData2);
  void AddDtvccData(const CTimecode& tc, uint8_t nMarker, uint8_t nData1, uint8_t nData2);
  // A parsed packet's cc_data at its frame: 608 pairs of fields 1 and 2 into the 608 channels, DTVCC data
  // into the services; its service information is kept.
  void DecodeCdp(const CCdp& cdp, uint32_t nFrame);
  void DecodeCdp(const CCdp& cdp, const CTimecode& tc);
  // The service information of the last packet that carried one (not present before).
  const CCdpServiceInfo& GetCdpServiceInfo();

  // Reader options, cleared by Init, set between Init and BeginDecoding.
  bool m_bCorrectOverIndent = false;  // a character in the last column with column 1 empty shifts the row left
  bool m_bGlaMode = false;            // an extended character does not replace the character before it
  uint32_t m_nDecoderOptions = 0;     // the import's caption-decoder option word, kept for the 708 side
  bool m_bRetrieving = false;
  bool m_bNoDocumentUpdate = false;
  int m_nCurrentRow = 1;  // the row at which the next decoded caption is written

  int GetTimeCodeMode() const { return m_nTimeCodeMode; }
  void SetTimeCodeMode(int nMode) { m_nTimeCodeMode = nMode; }
  uint32_t GetChannelMask() const { return m_nChannelMask; }

  struct Cell {
    char16_t m_ch = 0;         // 0 empty
    bool m_bCode = false;      // a mid-row or attribute code: shown as a space
    CaptionCharAttr m_attr;
  };
  using Line = std::array<Cell, 32>;
  struct Channel;  // per channel (CC1-CC4, T1-T4) state

private:
  struct Field {
    int m_nChannel = -1;  // current caption or text channel of the field, -1 none yet
    uint8_t m_lastCtrl1 = 0, m_lastCtrl2 = 0;
    bool m_bLastWasCtrl = false;  // the previous decoded pair was that control pair, acted on
    uint32_t m_nLastCtrlFrame = 0;  // the frame of that pair
    // pacing
    uint64_t m_nNextSlot = 0;
    bool m_bHasSlot = false;
    // XDS
    bool m_bInXds = false;
    std::vector<uint8_t> m_xds;
    int m_nRetrieveHeld = -1;  // live retrieval: the first byte of a pair
  };

  void HandleControl(Channel& ch, const Cea608Pair& p, uint32_t nFrame);
  void HandleChar(Channel& ch, char16_t c, bool bExtended, uint32_t nFrame);
  void HandleXdsPair(Field& f, uint8_t b1, uint8_t b2);
  void XdsPacketDone(const std::vector<uint8_t>& pkt);
  void TextLineDone(Channel& ch, uint32_t nFrame);
  // Writes the lines of the screen rows in rowMask (bit r - 1 for row r), grid[r - 1] being row r's line.
  void EmitBlock(Channel& ch, uint16_t rowMask, const Line* const* grid, uint32_t nStart, int nMode);
  void EmitRollUpLine(Channel& ch);
  void EmitPaintOn(Channel& ch);
  void EmitClear(Channel& ch);
  void WriteRow(Channel& ch, CaptionRowOut& row);
  void FlushChannel(Channel& ch);
  bool Wants(int nChannel) const { return (m_nChannelMask >> nChannel) & 1u; }
  uint32_t WrapFrame(uint64_t f) const;

  // codec708: the CEA-708 service decoder and what it needs, made on first use (Cea708CapDecoder.cpp).
  struct Dtvcc708;
  struct Dtvcc708Deleter {
    void operator()(Dtvcc708* p) const;
  };
  std::unique_ptr<Dtvcc708, Dtvcc708Deleter> m_p708;
  Dtvcc708& Get708();
  void Reset708();
  void Flush708();

  struct EmitScratch;  // reused by EmitBlock from caption to caption
  struct EmitScratchDeleter {
    void operator()(EmitScratch* p) const;
  };
  std::unique_ptr<EmitScratch, EmitScratchDeleter> m_pEmit;
  std::vector<uint8_t> m_pairs;  // DecodeCaptionFileData's re-paired bytes

  ICaptionDecoderNotify* m_pNotify = nullptr;
  ICaptionRowSink* m_pSink = nullptr;
  std::unique_ptr<CCaptionRowDocWriter> m_pDocWriter;
  int m_nTimeCodeMode = 0;
  uint32_t m_nChannelMask = 0x001;
  bool m_bWebTv = false, m_bWinkText = false, m_bWinkXds = false, m_bVChip = false, m_bWide = false;
  Field m_fields[2];
  std::vector<std::unique_ptr<Channel>> m_channels;  // 8: CC1-CC4, T1-T4
  bool m_bRowsChanged = false;
  bool m_bSinkFailed = false;
  // triggers waiting for the next row
  bool m_bPendingVChip = false;
  CaptionVChipRating m_pendingVChip;
  std::u16string m_strPendingLink;
  std::string m_strPendingWink;
  std::string m_strPendingWinkXds;
};
