// One caption program's row store ("Program A" to "Program F"): the ordered rows, numbered from 1, the
// program's trigger pools and its program-level settings (channel, export flags, fonts, export texts).
// Every row accessor takes the row number and returns a success flag with the value in an out-parameter;
// a getter that fails leaves the out-value as the caller set it (the start-time getter zeroes it).
// Stop times, durations and caption extents are derived here from the start times and display modes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/CGridRow.h"
#include "document/CTimecode.h"
#include "document/CVChipTriggerList.h"
#include "document/CWebTVTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "document/ExportOptions.h"
#include "document/RichTextFormat.h"

struct CRichTextContent;

// How row text is normalised and read as plain text: the document's hidden caption edit control stands
// behind it. A program without one stores text as given and reads plain text as empty.
class IRichTextService {
public:
  virtual ~IRichTextService() = default;
  // The canonical RTF of a caption text.
  virtual std::string NormalizeRtf(const std::string& strRtf) = 0;
  // The plain text of a caption text, "\r" between its lines.
  virtual std::u16string RtfToPlain(const std::string& strRtf) = 0;
  // The canonical RTF of a caption text held as content: what NormalizeRtf gives for its written RTF.
  virtual std::string ContentToRtf(const CRichTextContent& content);
};

// Rows a caption spans at most: a caption is at most 15 rows, and the stop-time search looks at most 15
// rows ahead.
inline constexpr int kMaxCaptionRows = 15;

// The row objects of a program; copies are deep.
struct CGridRowArray {
  CGridRowArray() = default;
  CGridRowArray(const CGridRowArray& o) { *this = o; }
  CGridRowArray& operator=(const CGridRowArray& o) {
    if (this == &o) return *this;
    std::vector<std::unique_ptr<CGridRow>> rows;
    rows.reserve(o.v.size());
    for (const auto& r : o.v) rows.push_back(std::make_unique<CGridRow>(*r));
    v = std::move(rows);
    return *this;
  }
  CGridRowArray(CGridRowArray&&) noexcept = default;
  CGridRowArray& operator=(CGridRowArray&&) noexcept = default;
  std::vector<std::unique_ptr<CGridRow>> v;
};

class CGridData {
public:
  CGridData();
  ~CGridData();

  // The text service used by SetRowText (normalise) and the plain-text getters; not owned.
  void SetTextService(IRichTextService* p) { m_pTextService = p; }
  IRichTextService* GetTextService() const { return m_pTextService; }

  // Rows.
  int GetRowCount() const { return static_cast<int>(m_rows.v.size()); }
  // Exchanges the program's rows with `rows` (no row is copied): how a document is copied without its rows.
  void SwapRows(CGridRowArray& rows) { std::swap(m_rows, rows); }
  // The row, or null outside 1 to the row count; the program keeps ownership.
  CGridRow* GetRow(int nRow);
  const CGridRow* GetRow(int nRow) const;
  // Appends a row with the program's row defaults; returns it (its number is the new row count).
  CGridRow* AddRow();
  // Appends a row with the row defaults and empty text.
  bool AppendEmptyRow() { return AddRow() != nullptr; }
  // Inserts `nCount` new rows before `nRow` (0 counts as 1; beyond the count appends); each takes the layout
  // of the row above (the row defaults at the top) but not its text or start time.
  bool InsertRows(int nRow, int nCount);
  // Inserts a row object before `nRow`; the program owns it afterwards.
  bool InsertRowObject(int nRow, std::unique_ptr<CGridRow> pRow);
  // Removes rows nFirst to nLast. With `pRemoved` the row objects are handed to the caller instead of
  // being deleted.
  bool RemoveRows(int nFirst, int nLast, std::vector<std::unique_ptr<CGridRow>>* pRemoved = nullptr);
  void RemoveAllRows();
  // Empties the program, restores its defaults and gives it `nRows` empty rows.
  void Clear(int nRows);

  // Start times (in a time-code mode) and derived times.
  bool GetStartTime(int nRow, CTimecode& tc, int nMode) const;
  bool SetStartTime(int nRow, const CTimecode& tc);
  bool SetStartTimeText(int nRow, const std::string& strText);
  // The derived stop time: for a roll-up row the next row's start; otherwise the start of the first of the
  // next 15 rows whose start differs or whose display mode changes. FALSE when there is none (also when the
  // row itself has no start time, or the row that ends it has none).
  bool GetStopTime(int nRow, CTimecode& tc, int nMode) const;
  bool GetDuration(int nRow, CTimecode& tc, int nMode) const;
  // The first and last row of the caption that holds the row: neighbouring rows with the same start time
  // and display mode, at most 15 rows; a roll-up row or a row without a start time stands alone.
  int GetCaptionFirstRow(int nRow) const;
  int GetCaptionLastRow(int nRow) const;
  // The rows shown together when roll-up row `nRow` arrives, and the screen line (1 to 15) of each.
  bool GetRollUpCaptionLines(int nRow, int& nFirst, int& nLast, std::vector<int>& lines) const;
  // The caption on air at a time: its first and last row and its start and stop. FALSE when none is.
  bool FindRowAtTime(const CTimecode& tc, int& nFirst, int& nLast, CTimecode& start, CTimecode& stop,
                     int nMode) const;

  // Text.
  bool GetRowText(int nRow, std::string& strRtf) const;
  bool SetRowText(int nRow, const std::string& strRtf, bool bNormalize);
  bool SetRowText(int nRow, std::string&& strRtf, bool bNormalize);
  // Stores the canonical RTF of the content (as SetRowText with normalising would store its written RTF).
  bool SetRowContent(int nRow, const CRichTextContent& content);
  bool GetRowPlainText(int nRow, std::u16string& strText) const;
  // TRUE when the text shows no visible character after conversion to plain text and trimming.
  bool IsRichTextEmpty(const std::string& strRtf) const;
  // The same test on plain text: TRUE when it holds nothing but blanks and line breaks.
  static bool IsPlainTextEmpty(std::u16string_view text);

  // Layout fields.
  bool GetDisplayMode(int nRow, uint16_t& nMode) const;
  bool SetDisplayMode(int nRow, uint16_t nMode);
  bool GetHorzPos(int nRow, float& f) const;
  bool SetHorzPos(int nRow, float f);
  bool GetVertPos(int nRow, float& f) const;
  bool SetVertPos(int nRow, float f);
  bool GetJustify(int nRow, int16_t& n) const;
  bool SetJustify(int nRow, int16_t n);

  // Triggers of a row.
  bool GetWebTvLinkText(int nRow, std::u16string& strText) const;
  bool SetWebTvLinkIndex(int nRow, uint16_t wId);

  // Drops trigger ids of rows that point at no pool entry (a loaded file may hold such ids).
  void DropDanglingTriggerIds();

  // Time-code mode in which start time texts are normalised when they are stored (the document keeps it in
  // step with its own mode).
  int m_nTimeCodeMode = 1;

  // Program settings.
  uint16_t m_wChannel = 0x01;      // caption channel mask: 1 CC1, 2 CC2, 4 CC3, 8 CC4, 16 T1 .. 128 T4
  uint16_t m_wFieldMask = 0x33;    // enabled fields: 0x33 field 1, 0xCC field 2
  bool m_bExportEnabled = false;   // exported with the document's other programs
  bool m_bExportCaptionData = true;
  bool m_bExportVChip = true;
  bool m_bExportWink = true;
  bool m_bExportWebTV = true;
  // CEA-608 to CEA-708 transcoder choices, one byte per 608 channel CC1 to CC4 (bit 7 of byte 0: set).
  uint32_t m_dwServiceMap = 0x00020281;
  uint32_t m_dwLanguageMap = 0x00020281;
  CGridRow m_rowDefaults;          // layout of a new row

  // Fonts: the caption font (the document default while the program has none) and the grid font.
  bool m_bHasCaptionFont = false;
  CHARFORMATW m_cfCaptionFont;
  CHARFORMATW m_cfGridFont;

  // Image-font adjustments (pixels).
  int32_t m_nImageKerning = 0;
  int32_t m_nImageLineSpacing = 0;
  int32_t m_nImageSpaceWidth = 0;
  int32_t m_nImageExtraAdjust = 0;

  // Export texts.
  std::u16string m_strExportFolder;
  std::u16string m_strExportFileName;
  std::u16string m_strExportDescription;
  std::u16string m_strImagePrefix;
  std::u16string m_strScriptName;
  std::u16string m_strComment;

  // The program's copy of the web-cast option record.
  WebCastOptions m_webcast;

  CWebTVTriggerList m_webTVTriggers;
  CWinkTriggerList m_winkTriggers;
  CVChipTriggerList m_vchipTriggers;

private:
  bool ValidRow(int nRow) const { return nRow >= 1 && nRow <= GetRowCount(); }
  // Start text and display mode of a row (0-based index), as the caption grouping compares them.
  bool SameCaption(size_t a, size_t b) const;

  CGridRowArray m_rows;
  IRichTextService* m_pTextService = nullptr;
};
