// One caption row of a caption program: its start time code text, caption text (RTF bytes), placement,
// display mode, background, trigger references and the per-row marks that the timing check and the
// reformatting keep. Stop times and durations are never stored: the program derives them (CGridData).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/CRowText.h"
#include "document/CTimecode.h"
#include "document/SparseValue.h"

// CaptionDisplayMode: how a row's caption appears. Values above kDisplayModeMax read as pop-on.
enum CaptionDisplayMode : uint16_t {
  kDisplayPopOn = 0,
  kDisplayPaintOn = 1,
  kDisplayRollUp2 = 2,
  kDisplayRollUp3 = 3,
  kDisplayRollUp4 = 4,
  kDisplayBlockRollUp = 5,
  kDisplayPassThrough = 6,
  kDisplayFadeIn = 7,
  kDisplayFadeOut = 8,
  kDisplayFadeInOut = 9,
  kDisplayLoadGraphic = 10,
  kDisplayModeMax = 11,
};

// TRUE for the roll-up modes of 2 to 4 lines, whose rows each stand alone as a caption.
inline bool IsRollUpMode(int nMode) { return nMode >= kDisplayRollUp2 && nMode <= kDisplayRollUp4; }

// RowPositionValue special values: 0 top/left, -1 centre, -2 bottom/right; anything else is a fraction of
// the 15 caption rows or the 32 caption columns.
inline constexpr float kPosTopLeft = 0.0f;
inline constexpr float kPosCentre = -1.0f;
inline constexpr float kPosBottomRight = -2.0f;

// Justification codes.
enum RowJustify : int16_t { kJustifyLeft = 1, kJustifyCentre = 2, kJustifyRight = 4 };

// TimingFlags bits.
enum TimingFlagBits : uint16_t {
  kTimingChecked = 0x01,
  kTimingError = 0x02,
  kTimingEmptyCaption = 0x04,
  kTimingSendTimesValid = 0x08,
};

// Row mark bits.
enum RowMarkBits : uint16_t { kRowMarkSelected = 0x01, kRowMarkReflowed = 0x02 };

// Row attribute word bits.
enum RowAttributeBits : uint16_t { kRowAttrItalic = 2, kRowAttrBold = 4, kRowAttrUnderline = 8 };

// Background word: type in the low 12 bits, translucency in bits 12 to 19.
enum RowBackgroundType : uint32_t { kBackgroundNormal = 0, kBackgroundBox = 1, kBackgroundFillRow = 2,
                                    kBackgroundTransparent = 3 };
inline constexpr uint32_t kBackgroundTypeMask = 0x00000FFFu;
inline constexpr uint32_t kBackgroundTranslucencyMask = 0x000FF000u;

class CGridRow {
public:
  CGridRow() = default;

  // The caption text as RTF, stored as given (the program normalises it before it calls this).
  void SetText(const std::string& strRtf, uint16_t wAttributes = 0) {
    m_strText = strRtf;
    if (wAttributes) m_wAttributes = wAttributes;
  }
  // A text that fills its storage is taken over; one with room to spare is copied, so that a row never keeps
  // the spare room of a buffer the text was built in.
  void SetText(std::string&& strRtf, uint16_t wAttributes = 0) {
    if (strRtf.capacity() > strRtf.size())
      m_strText = strRtf;
    else
      m_strText = std::move(strRtf);
    if (wAttributes) m_wAttributes = wAttributes;
  }
  void SetText(CRowText text, uint16_t wAttributes = 0) {
    m_strText = std::move(text);
    if (wAttributes) m_wAttributes = wAttributes;
  }
  const std::string& GetText() const { return m_strText; }

  // Start time code text "hh:mm:ss:ff"; an empty text removes the start time. Sets the confidence to 100.
  void SetStartTimeText(const std::string& strText);
  const std::string& GetStartTimeText() const { return m_strStartTime; }
  bool HasStartTime() const { return !m_strStartTime.empty(); }
  // The start time read in a time-code mode; FALSE (and a zero time code in that mode) without one.
  bool GetStartTime(CTimecode& tc, int nMode) const;

  void SetDisplayMode(uint16_t nMode) { m_nDisplayMode = nMode; }
  // The stored mode; a value above kDisplayModeMax reads as pop-on.
  uint16_t GetDisplayMode() const { return m_nDisplayMode > kDisplayModeMax ? uint16_t(kDisplayPopOn) : m_nDisplayMode; }
  uint16_t GetStoredDisplayMode() const { return m_nDisplayMode; }

  void SetHorzPos(float f) { m_fHorzPos = f; }
  void SetVertPos(float f) { m_fVertPos = f; }
  void SetJustify(int16_t n) { m_nJustify = n; }
  float GetHorzPos() const { return m_fHorzPos; }
  float GetVertPos() const { return m_fVertPos; }
  int16_t GetJustify() const { return m_nJustify; }

  void SetNotes(const std::u16string& s) { m_strNotes = s; }
  const std::u16string& GetNotes() const { return m_strNotes; }

  // Copies the layout of another row (positions, justification, display mode and its data, fonts,
  // background, attribute word) but not its text, start time, triggers or marks.
  void CopyLayoutFrom(const CGridRow& other);

  // Fields, read and written directly by the program and the native file. They are ordered by size so that
  // a row has no padding.
  std::string m_strStartTime;         // "hh:mm:ss:ff" or empty
  CRowText m_strText;                 // caption text, RTF bytes (equal texts share one copy)
  CSparseValue<std::u16string> m_strNotes;     // the Notes column
  CSparseValue<std::u16string> m_strModeData;  // the Mode Data column (data of the display mode)
  CSparseValue<std::vector<uint16_t>> m_vecWinkTriggers;  // ids in the program's Wink pool
  float m_fHorzPos = kPosCentre;      // RowPositionValue
  float m_fVertPos = kPosBottomRight; // RowPositionValue
  uint32_t m_dwBackground = 0;        // background word
  // Cached send window (valid while kTimingSendTimesValid is set); frame counts in the document's mode.
  int32_t m_nSendStartFrames = 0;
  int32_t m_nSendEndFrames = 0;
  int16_t m_nJustify = kJustifyCentre;
  uint16_t m_nDisplayMode = kDisplayPopOn;
  uint16_t m_wAttributes = 0;         // RowAttributeBits
  uint16_t m_wCodiFont = 0;           // device font number, 0 none
  uint16_t m_wWebTVLink = 0;          // id in the program's WebTV pool, 0 none
  uint16_t m_wVChipTrigger = 0;       // id in the program's V-chip pool, 0 none
  uint16_t m_wTimingFlags = 0;        // TimingFlagBits
  uint16_t m_wRowMarks = 0;           // RowMarkBits
  uint8_t m_nConfidence = 100;        // 0 to 100
  bool m_bQcErrorMark = false;        // set by the QC report import

  bool operator==(const CGridRow&) const = default;
};
