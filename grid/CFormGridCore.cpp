// The caption grid core: set-up, the change notice, cell read and store with undo, the cell editor, undo
// and redo, the refresh with the timing check, columns, row heights and the row services.
#include "grid/CFormGridCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "devices/CCaptionControl.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/CVChipTriggerList.h"
#include "document/RichTextHelpers.h"
#include "grid/GridColors.h"
#include "grid/GridMessages.h"
#include "platform/TextEncoding.h"

namespace {

// The buffer holds the callers' float values in full: the largest float printed with %f takes 46
// characters plus sign and terminator. A longer result would be cut by snprintf, not overrun the
// buffer.
std::string Fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}
std::string FmtInt(long v) { return std::to_string(v); }

}  // namespace

// ---- Error colour settings ------------------------------------------------------------------------------

ErrorColorSettings ErrorColorSettings::FromConfiguration(const CConfiguration& c) {
  // The four numbered word-rate levels of the configuration become indexes 0 to 3, so ReadCell can
  // test them in a loop. ToConfiguration is the inverse; a setting added here has to be added
  // there as well, or editing the colours loses it.
  ErrorColorSettings s;
  s.bEnabled = c.m_ErrorColorEnabled != 0;
  const int en[4] = {c.m_ErrorColorWpmEnabled1, c.m_ErrorColorWpmEnabled2, c.m_ErrorColorWpmEnabled3, c.m_ErrorColorWpmEnabled4};
  const int th[4] = {c.m_ErrorColorWpmThreshold1, c.m_ErrorColorWpmThreshold2, c.m_ErrorColorWpmThreshold3,
                     c.m_ErrorColorWpmThreshold4};
  const int co[4] = {c.m_ErrorColorWpmColor1, c.m_ErrorColorWpmColor2, c.m_ErrorColorWpmColor3, c.m_ErrorColorWpmColor4};
  for (int i = 0; i < 4; ++i) {
    s.wpmEnabled[i] = en[i] != 0;
    s.wpmThreshold[i] = th[i];
    s.wpmColor[i] = static_cast<COLORREF>(co[i]);
  }
  s.bTimingEnabled = c.m_ErrorColorCaptionTimingEnabled != 0;
  s.crTiming = static_cast<COLORREF>(c.m_ErrorColorCaptionTimingColor);
  // The tolerance has no error-colour field of its own; it is read from, and written back to, the
  // verify tolerance of the configuration.
  s.nToleranceFrames = c.m_VerifyDBTolFrms;
  s.bShotChangeEnabled = c.m_ErrorColorSpanShotChangeEnabled != 0;
  s.crShotChange = static_cast<COLORREF>(c.m_ErrorColorSpanShotChangeColor);
  s.bConfidenceEnabled = c.m_ErrorColorConfidenceEnabled != 0;
  s.nConfidenceLimit = c.m_ErrorColorConfidenceLimit;
  s.crConfidence = static_cast<COLORREF>(c.m_ErrorColorConfidenceColor);
  s.bNexidiaEnabled = c.m_ErrorColorNexidiaEnabled != 0;
  s.crNexidia = static_cast<COLORREF>(c.m_ErrorColorNexidiaColor);
  return s;
}

void ErrorColorSettings::ToConfiguration(CConfiguration& c) const {
  c.m_ErrorColorEnabled = bEnabled;
  // Arrays of pointers let one loop write the four separately named members. Their order must
  // match the arrays in FromConfiguration, otherwise a save and reload would swap levels.
  int* en[4] = {&c.m_ErrorColorWpmEnabled1, &c.m_ErrorColorWpmEnabled2, &c.m_ErrorColorWpmEnabled3, &c.m_ErrorColorWpmEnabled4};
  int* th[4] = {&c.m_ErrorColorWpmThreshold1, &c.m_ErrorColorWpmThreshold2, &c.m_ErrorColorWpmThreshold3,
                &c.m_ErrorColorWpmThreshold4};
  int* co[4] = {&c.m_ErrorColorWpmColor1, &c.m_ErrorColorWpmColor2, &c.m_ErrorColorWpmColor3, &c.m_ErrorColorWpmColor4};
  for (int i = 0; i < 4; ++i) {
    *en[i] = wpmEnabled[i];
    *th[i] = wpmThreshold[i];
    *co[i] = static_cast<int>(wpmColor[i]);
  }
  c.m_ErrorColorCaptionTimingEnabled = bTimingEnabled;
  c.m_ErrorColorCaptionTimingColor = static_cast<int>(crTiming);
  c.m_VerifyDBTolFrms = nToleranceFrames;
  c.m_ErrorColorSpanShotChangeEnabled = bShotChangeEnabled;
  c.m_ErrorColorSpanShotChangeColor = static_cast<int>(crShotChange);
  c.m_ErrorColorConfidenceEnabled = bConfidenceEnabled;
  c.m_ErrorColorConfidenceLimit = nConfidenceLimit;
  c.m_ErrorColorConfidenceColor = static_cast<int>(crConfidence);
  c.m_ErrorColorNexidiaEnabled = bNexidiaEnabled;
  c.m_ErrorColorNexidiaColor = static_cast<int>(crNexidia);
  // This comes last because the level members have to hold their new values before the
  // configuration works out its summary of them.
  c.UpdateAnyWpmLevel();
}

// ---- Set-up ---------------------------------------------------------------------------------------------

CFormGridCore::CFormGridCore() : m_pWork(std::make_unique<CCaptionEditCtrl>()) {}

// The document keeps a pointer to this observer, so it is unregistered before the core goes away.
// The document must therefore still exist at this point, or have been detached with
// Attach(nullptr, ...).
CFormGridCore::~CFormGridCore() {
  if (m_pDoc) m_pDoc->RemoveObserver(this);
}

// Can be called again to switch documents: the old document is left before the pointer is
// replaced, so the core is never registered with two. All three pointers may be null and are not
// owned here.
void CFormGridCore::Attach(CQuilloDoc* pDoc, CConfiguration* pCfg, CCaptionControl* pFacade) {
  if (m_pDoc) m_pDoc->RemoveObserver(this);
  m_pDoc = pDoc;
  m_pCfg = pCfg;
  m_pFacade = pFacade;
  if (m_pDoc) {
    m_pDoc->AddObserver(this);
    m_param.SetCurrentProgram(m_pDoc->GetCurrentProgram());
  }
  ReloadErrorSettings();
}

// Takes a fresh copy of the colours; ReadCell and the timing check work on this copy, so a
// configuration change shows only after this call. Without a configuration the earlier settings
// stay.
void CFormGridCore::ReloadErrorSettings() {
  if (m_pCfg) m_errors = ErrorColorSettings::FromConfiguration(*m_pCfg);
}

// Prepares the first display. Updates are locked and undo is off while programs are filled and
// columns applied, so none of this is recorded and no timing check runs on half-prepared data.
// Undo is switched on and the current list cleared before the closing refresh.
void CFormGridCore::OnInitialUpdate() {
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  m_param.m_bUndoEnabled = false;
  if (m_pDoc)
    for (int p = 0; p < kProgramCount; ++p)
      if (m_pDoc->GetRowCount(p) == 0) m_pDoc->ClearProgram(p);
  ApplyColumnWidths();
  ApplyVisibleColumns();
  ClearRowHeights();
  m_param.m_bLockUpdate = bLock;
  m_param.m_bUndoEnabled = true;
  m_param.ClearCurrent();
  // The configured zoom is applied on the first call alone, so a later initial update keeps the
  // zoom chosen since then. A configured value of zero or less counts as 100.
  if (!m_bZoomApplied && m_pCfg) {
    m_bZoomApplied = true;
    SetZoom(m_pCfg->m_GridZoomPercent > 0 ? m_pCfg->m_GridZoomPercent : 100);
  }
  m_bInitialized = true;
  // The lock has been restored by now, so this refresh can run the timing check for the whole
  // program, unless the caller itself held the lock.
  RefreshGrid(2);
  m_nCurRow = GetRowCount() > 0 ? 1 : 0;
  m_nCurCol = COL_TEXT;
  if (m_pWindow) {
    m_pWindow->RowsChanged();
    m_pWindow->CurrentCellChanged();
  }
}

// Keeps the cached row heights, current row, editor and selection in step with the document. Row
// changes in a program other than the current one are ignored, because row numbers here refer to
// the current program.
void CFormGridCore::OnDocumentChanged(const CQuilloDoc&, const DocumentChange& change) {
  using K = DocumentChange::Kind;
  switch (change.kind) {
    case K::RowsChanged:
      if (m_pDoc && change.nProgram != m_pDoc->GetCurrentProgram()) return;
      // Height 0 means "not measured yet", so only the changed rows are measured again by
      // GetRowHeight. The bounds test is needed because the cache grows lazily and may be shorter
      // than the program.
      for (int r = change.nFirstRow; r < change.nFirstRow + change.nCount; ++r)
        if (r >= 0 && r < static_cast<int>(m_rowHeights.size())) m_rowHeights[r] = 0;
      if (m_pWindow) m_pWindow->InvalidateRange(change.nFirstRow, 0, change.nFirstRow + change.nCount - 1, kGridColumns - 1);
      break;
    case K::RowsInserted:
    case K::RowsRemoved:
      if (m_pDoc && change.nProgram != m_pDoc->GetCurrentProgram()) return;
      // An insertion or removal shifts the rows below it, so cached heights would belong to the
      // wrong rows; the whole cache is dropped.
      ClearRowHeights();
      if (m_nCurRow > GetRowCount()) m_nCurRow = GetRowCount();
      if (m_editor.bActive && m_editor.nRow > GetRowCount()) m_editor.bActive = false;
      if (m_pWindow) {
        m_pWindow->RowsChanged();
        m_pWindow->InvalidateAll();
      }
      break;
    case K::ProgramSwitched:
    case K::DocumentReplaced:
      // The editor is reset without storing its value: its row number belongs to the previous
      // rows, and a store now would write into an unrelated row.
      m_editor = Editor{};
      m_selection.clear();
      m_nMemRow = m_nMemCol = -1;
      // Switching programs keeps the undo lists, which are held per program; a replaced document
      // makes all of them meaningless, so they are cleared.
      if (change.kind == K::DocumentReplaced) m_param.ClearAll();
      if (m_pDoc) m_param.SetCurrentProgram(m_pDoc->GetCurrentProgram());
      ClearRowHeights();
      m_nTopRow = 1;
      m_nCurRow = GetRowCount() > 0 ? 1 : 0;
      m_nCurCol = COL_TEXT;
      if (m_pWindow) {
        m_pWindow->EditorChanged();
        m_pWindow->RowsChanged();
        m_pWindow->InvalidateAll();
      }
      break;
  }
}

// ---- Small helpers --------------------------------------------------------------------------------------

int CFormGridCore::GetRowCount() const { return m_pDoc ? m_pDoc->GetRowCount() : 0; }

// With no device facade the grid counts as not live, and in the next method as a caption device,
// so it works as an ordinary caption editor.
bool CFormGridCore::IsLive() const { return m_pFacade && m_pFacade->IsLiveMode(); }
bool CFormGridCore::IsCaptionDevice() const { return !m_pFacade || m_pFacade->IsCaptionDevice(); }
// The most characters a caption line may have; 0 means there is no limit, which is the case for
// devices other than caption devices. A missing or non-positive setting falls back to 32.
int CFormGridCore::CaptionLineLimit() const {
  if (!IsCaptionDevice()) return 0;
  const int n = m_pCfg ? m_pCfg->m_VerifyDBMaxChars : 32;
  return n > 0 ? n : 32;
}

// Tells whether a line of the row exceeds CaptionLineLimit. Rows out of range, without text or
// without a limit give false.
bool CFormGridCore::RowHasLongLine(int nRow) const {
  const int limit = CaptionLineLimit();
  std::string rtf;
  if (limit <= 0 || !m_pDoc || nRow < 1 || nRow > GetRowCount() || !m_pDoc->GetRowText(nRow, rtf) || rtf.empty())
    return false;
  const std::u16string plain = RtfToPlainText(rtf);
  // The run counts UTF-16 units since the last break. With a limit of 32, exactly 32 characters
  // pass and the 33rd returns true. CR and LF both reset the run, so a CR LF pair works as one
  // break.
  size_t run = 0;
  for (char16_t ch : plain) {
    if (ch == u'\r' || ch == u'\n') {
      run = 0;
    } else if (++run > static_cast<size_t>(limit)) {
      return true;
    }
  }
  return false;
}

bool CFormGridCore::IsReadOnly() const { return m_pDoc && m_pDoc->m_bBusy; }
bool CFormGridCore::IsBlackOnWhite() const { return m_pCfg && m_pCfg->m_BlackTextOnWhiteBackground != 0; }
void CFormGridCore::ToDisplayColors(std::string& rtf) const { GridToDisplayColors(rtf, IsBlackOnWhite()); }
void CFormGridCore::ToStoredColors(std::string& rtf, bool bCleanUp) const {
  GridToStoredColors(rtf, bCleanUp, IsBlackOnWhite());
}

// Decides where ActivateEditor may open an editor. The other columns take their values through the
// SetCell methods, which do not ask this one. While the document is busy no cell can be opened.
bool CFormGridCore::CellEditable(int nCol) const {
  if (IsReadOnly()) return false;
  return nCol == COL_START || nCol == COL_STOP || nCol == COL_DURATION || nCol == COL_NOTES || nCol == COL_MODE_DATA ||
         nCol == COL_TEXT;
}

// Without a host the message is dropped and the result is 0, so callers cannot tell that from a
// host answering 0. Message below answers Ok in the same situation.
intptr_t CFormGridCore::Send(unsigned nMsg, intptr_t w, intptr_t l) { return m_pHost ? m_pHost->SendViewMessage(nMsg, w, l) : 0; }
void CFormGridCore::Post(unsigned nMsg, intptr_t w, intptr_t l) {
  if (m_pHost) m_pHost->PostViewMessage(nMsg, w, l);
}
ReportAnswer CFormGridCore::Message(const std::string& text, ReportButtons b, ReportIcon i) {
  return m_pHost ? m_pHost->ShowMessage(text, b, i) : ReportAnswer::Ok;
}

// The row is remembered before the message goes out, so that MoveCurrentCell does not announce the
// same row again when only the column changes.
void CFormGridCore::NotifyRowChanged(int nRow, intptr_t lParam) {
  m_nLastRenderedRow = nRow;
  Send(WM_GRID_ROW_CHANGED, nRow, lParam);
}

// ---- Cell read ------------------------------------------------------------------------------------------

bool CFormGridCore::ReadCell(int nRow, int nCol, GridCell& cell) const {
  // The cell is reset first, so nothing from an earlier read remains in a reused object. The
  // header row is answered before the document is tested and thus works with no document; other
  // rows return false when out of range.
  cell = GridCell{};
  const bool bWhite = IsBlackOnWhite();
  cell.crInterior = bWhite ? 0xFFFFFF : kGridInteriorDark;
  cell.crText = bWhite ? 0x000000 : kNearWhite;
  cell.control = GetGridColumnInfo(nCol).control;
  cell.bReadOnly = IsReadOnly() || !CellEditable(nCol);
  if (nRow == 0) {
    cell.text = HeaderText(nCol);
    return true;
  }
  if (!m_pDoc || nRow < 0 || nRow > GetRowCount()) return false;
  if (nCol == COL_NUMBER) {
    cell.text = FmtInt(nRow);
    return true;
  }
  const CQuilloDoc& d = *m_pDoc;
  CTimecode tc;
  // A cell colour of its own is flagged as well as set, which lets the painter tell it from the
  // default text colour chosen above.
  auto color = [&](COLORREF c) {
    cell.bHasTextColor = true;
    cell.crText = c;
  };
  switch (nCol) {
    case COL_START:
      if (d.GetStartTime(nRow, tc)) {
        cell.text = tc.GetText();
        if (m_errors.bEnabled) {
          uint16_t flags = 0;
          d.GetTimingFlags(nRow, flags);
          CTimecode stop;
          int conf = 100;
          bool qc = false;
          d.GetConfidence(nRow, conf);
          d.GetQcErrorMark(nRow, qc);
          // The tests form a chain in which the first match decides the colour: timing error, shot
          // change inside the caption, low confidence, then the QC mark. A row with both a timing
          // error and low confidence shows only the timing colour.
          if (m_errors.bTimingEnabled && (flags & 3) == 3)
            color(m_errors.crTiming);
          else if (m_errors.bShotChangeEnabled && d.GetStopTime(nRow, stop) &&
                   d.HasShotChangeBetween(tc.GetFrames(), stop.GetFrames()))
            color(m_errors.crShotChange);
          else if (m_errors.bConfidenceEnabled && conf < m_errors.nConfidenceLimit)
            color(m_errors.crConfidence);
          else if (m_errors.bNexidiaEnabled && qc)
            color(m_errors.crNexidia);
        }
      }
      break;
    case COL_STOP:
      if (d.GetStopTime(nRow, tc)) cell.text = tc.GetText();
      break;
    case COL_DURATION:
      if (d.GetDuration(nRow, tc)) {
        // The column has room for minutes, seconds and frames only. Durations of an hour or more
        // are held at one frame below an hour, then the last eight characters are shown:
        // "00:01:05:12" appears as "01:05:12".
        const CTimecode hour("01:00:00:00", tc.GetMode());
        if (tc >= hour) tc = CTimecode(hour.GetFrames() - 1, tc.GetMode());
        const std::string& t = tc.GetText();
        cell.text = t.size() > 8 ? t.substr(t.size() - 8) : t;
      }
      break;
    case COL_WPM: {
      int wpm = 0;
      if (d.GetStartTime(nRow, tc)) {
        // The rate belongs to the whole caption, so every row of a caption shows the same figure.
        // The end passed is one past the last row. A row without a start time shows 0.
        const int first = d.GetCaptionFirstRow(nRow), last = d.GetCaptionLastRow(nRow);
        wpm = d.CalcWordsPerMinute(first, last + 1);
      }
      cell.text = FmtInt(wpm);
      if (m_errors.bEnabled && m_errors.AnyWpm())
        for (int i = 0; i < 4; ++i)
          if (m_errors.wpmEnabled[i] && m_errors.wpmThreshold[i] < wpm) {
            // The first enabled level below the rate wins, in index order and not by size. With
            // levels 200 and 160 in that order, 220 takes the first colour and 180 the second;
            // with 160 first, both would take that one.
            color(m_errors.wpmColor[i]);
            break;
          }
      break;
    }
    case COL_HPOS: {
      float f = 0;
      cell.text = d.GetHorzPos(nRow, f) ? CQuilloDoc::FormatHorzPosition(f) : "0";
      break;
    }
    case COL_VPOS: {
      float f = 0;
      cell.text = d.GetVertPos(nRow, f) ? CQuilloDoc::FormatVertPosition(f) : "0";
      break;
    }
    case COL_JUSTIFY: {
      int16_t n = 0;
      cell.text = d.GetJustify(nRow, n) ? CQuilloDoc::FormatJustification(n) : "C";
      break;
    }
    case COL_NOTES: {
      std::u16string s;
      if (d.GetRowNotes(nRow, s)) cell.text = Utf16ToUtf8(s);
      break;
    }
    case COL_MODE_DATA: {
      std::u16string s;
      if (d.GetModeData(nRow, s)) cell.text = Utf16ToUtf8(s);
      break;
    }
    case COL_DISPLAY: {
      uint16_t m = 0;
      cell.text = DisplayModeName(d.GetDisplayMode(nRow, m) ? m : 0);
      break;
    }
    case COL_FONT: {
      uint16_t w = 0;
      d.GetCodiFont(nRow, w);
      int font = w;
      // Font 0 means the row has no font of its own: the device's normal font is shown, with
      // anything outside 0 to 8 shown as 0. A font set on the row itself is marked in red.
      if (w == 0) {
        font = m_pFacade ? m_pFacade->GetBlock().NormalFont : 0;
        if (font < 0 || font > 8) font = 0;
      } else {
        color(0x0000FF);
      }
      cell.text = "Font " + FmtInt(font);
      break;
    }
    case COL_BACKGROUND: {
      int type = 0, value = 0;
      // With global attributes the device's background applies to all rows, and the row's own
      // value is not read. The same type number leads to different texts for caption devices and
      // others, hence the two mappings below.
      if (d.m_bGlobalAttributes)
        type = d.GetDeviceBackgroundType();
      else
        d.GetRowBackground(nRow, type, value);
      if (IsCaptionDevice())
        cell.text = GridStringText(type == 1 ? 401 : type == 2 ? 402 : 400);
      else
        cell.text = GridStringText(type == 2 ? 402 : type == 3 ? 403 : 401);
      break;
    }
    case COL_TEXT:
      if (d.GetRowText(nRow, cell.text)) ToDisplayColors(cell.text);
      break;
    case COL_WEBTV: cell.text = Utf16ToUtf8(d.GetWebTVLinkDisplayText(nRow)); break;
    case COL_WINK: cell.text = Utf16ToUtf8(d.GetWinkColumnText(nRow)); break;
    case COL_VCHIP: cell.text = Utf16ToUtf8(d.GetVChipColumnText(nRow)); break;
    default: break;
  }
  return true;
}

// ---- Cell store -----------------------------------------------------------------------------------------

bool CFormGridCore::StoreCell(int nRow, int nCol, const std::string& text) { return StoreCellText(nRow, nCol, text, false); }

// Writes one value into the document without recording undo; SetCellValue adds that. Column
// numbers may go past the visible columns up to kGridValueSlots, which is how the V-chip parts are
// addressed. bRaw matters for the text column only and stores the text without colour conversion.
bool CFormGridCore::StoreCellText(int nRow, int nCol, const std::string& text, bool bRaw) {
  if (!m_pDoc || nRow <= 0 || nCol <= 0 || nCol >= kGridValueSlots) return false;
  CQuilloDoc& d = *m_pDoc;
  const int count = GetRowCount();
  CTimecode start;
  const bool bHasStart = d.GetStartTime(nRow, start);
  int first = nRow, last = nRow;
  // The caption's bounds are read before anything is written, since a new start time can change
  // which rows belong together.
  if (bHasStart) {
    first = d.GetCaptionFirstRow(nRow);
    last = d.GetCaptionLastRow(nRow);
  }
  const bool bMulti = bHasStart && first < last;
  // Parsed for every column but used by the numeric ones only. Text that does not begin with a
  // number gives 0.
  const uint16_t w16 = static_cast<uint16_t>(std::strtol(text.c_str(), nullptr, 10));
  switch (nCol) {
    case COL_START: d.SetStartTimeText(nRow, text); break;
    case COL_STOP:
      // A stop time is stored as the start time of the row after the caption. For a caption on
      // rows 3 and 4 it goes to row 5; if the caption ends on the last row there is nowhere to put
      // it and the text is dropped.
      if (bMulti) {
        if (last < count) d.SetStartTimeText(last + 1, text);
      } else if (nRow < count) {
        d.SetStartTimeText(nRow + 1, text);
      }
      break;
    case COL_DURATION: {
      const CTimecode dur("00:00:" + text, start.GetMode());
      // A duration, too, moves the next caption: a start of 100 frames and a duration of 40 put
      // the following row at 140. A zero duration or a row without a start time changes nothing.
      if (dur.GetFrames() > 0 && bHasStart) d.SetStartTime(bMulti ? last + 1 : nRow + 1, start + dur);
      break;
    }
    case COL_HPOS: d.SetHorzPos(nRow, std::strtof(text.c_str(), nullptr)); break;
    case COL_VPOS: d.SetVertPos(nRow, std::strtof(text.c_str(), nullptr)); break;
    case COL_JUSTIFY: d.SetJustify(nRow, static_cast<int16_t>(w16)); break;
    case COL_DISPLAY: d.SetDisplayMode(nRow, w16); break;
    case COL_FONT: d.SetCodiFont(nRow, w16); break;
    case COL_WEBTV: d.SetWebTVLink(nRow, w16); break;
    case COL_VCHIP: d.SetVChipTrigger(nRow, w16); break;
    case VALUE_VCHIP_SYSTEM: d.SetVChipRatingSystem(nRow, w16); break;
    case VALUE_VCHIP_TV: d.SetVChipTVRating(nRow, w16); break;
    case VALUE_VCHIP_MPAA: d.SetVChipMpaaRating(nRow, w16); break;
    case VALUE_VCHIP_CANENG: d.SetVChipCanEngRating(nRow, w16); break;
    case VALUE_VCHIP_CANFRE: d.SetVChipCanFreRating(nRow, w16); break;
    case VALUE_VCHIP_CONTENT: d.SetVChipContentFlags(nRow, w16); break;
    case COL_BACKGROUND: d.SetBackground(nRow, static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10))); break;
    // This column has no value to write here; the store just makes the row's timing get checked
    // again.
    case COL_BGCOLOR: d.InvalidateRowTiming(nRow); break;
    case COL_NOTES: d.SetRowNotes(nRow, Utf8ToUtf16(text)); break;
    case COL_MODE_DATA: d.SetModeData(nRow, Utf8ToUtf16(text)); break;
    case COL_WINK: d.SetWinkTriggersText(nRow, Utf8ToUtf16(text)); break;
    case COL_TEXT:
      if (bRaw) {
        d.SetRowTextRaw(nRow, text);
      } else {
        std::string s = text;
        ToStoredColors(s, false);
        d.SetRowText(nRow, s);
      }
      break;
    default: break;
  }
  d.SetModifiedFlag(true);
  if (IsTimecodeColumn(nCol)) {
    // The bounds are read again because the store may have regrouped the rows. The refresh takes
    // one row more on each side, as the neighbours' stop times and durations depend on this start
    // time: a caption on rows 3 to 4 refreshes 2 to 5.
    int f2 = nRow, l2 = nRow;
    if (d.GetStartTime(nRow, start)) {
      f2 = d.GetCaptionFirstRow(nRow);
      l2 = d.GetCaptionLastRow(nRow);
    }
    RefreshGridRange(std::max(1, f2 - 1), 1, std::min(l2 + 1, GetRowCount()), 4);
  }
  return true;
}

// Returns the stored value as text for comparison and undo, not for display: justification comes
// back as its number where ReadCell gives formatted text. An empty string stands for no value.
std::string CFormGridCore::GetStoreValue(int nRow, int nCol) const {
  if (!m_pDoc) return {};
  const CQuilloDoc& d = *m_pDoc;
  CTimecode tc;
  float f = 0;
  int16_t s16 = 0;
  uint16_t w = 0;
  uint32_t dw = 0;
  std::u16string u;
  std::string rtf;
  // The V-chip parts belong to the trigger the row refers to, not to the row. A trigger id of 0, a
  // missing list or an id not found in it gives an empty string.
  auto vchip = [&](auto get) -> std::string {
    uint16_t id = 0;
    if (!d.GetVChipTrigger(nRow, id) || id == 0) return {};
    const CVChipTriggerList* list = d.GetVChipTriggerList();
    const CVChipTrigger* t = list ? list->FindById(id) : nullptr;
    return t ? FmtInt(static_cast<uint16_t>(get(*t))) : std::string();
  };
  switch (nCol) {
    case COL_START: return d.GetStartTime(nRow, tc) ? tc.GetText() : std::string();
    case COL_STOP: return d.GetStopTime(nRow, tc) ? tc.GetText() : std::string();
    case COL_DURATION: return d.GetDuration(nRow, tc) ? tc.GetText() : std::string();
    case COL_HPOS: return d.GetHorzPos(nRow, f) ? Fmt("%f", f) : std::string();
    case COL_VPOS: return d.GetVertPos(nRow, f) ? Fmt("%f", f) : std::string();
    case COL_JUSTIFY: return d.GetJustify(nRow, s16) ? FmtInt(s16) : std::string();
    case COL_DISPLAY: return d.GetDisplayMode(nRow, w) ? FmtInt(w) : std::string();
    case COL_FONT: return d.GetCodiFont(nRow, w) ? FmtInt(w) : std::string();
    case COL_WEBTV: return d.GetWebTVLink(nRow, w) ? FmtInt(w) : std::string();
    case COL_VCHIP: return d.GetVChipTrigger(nRow, w) ? FmtInt(w) : std::string();
    case COL_BACKGROUND: return d.GetBackground(nRow, dw) ? FmtInt(static_cast<long>(dw)) : std::string();
    case COL_NOTES: return d.GetRowNotes(nRow, u) ? Utf16ToUtf8(u) : std::string();
    case COL_MODE_DATA: return d.GetModeData(nRow, u) ? Utf16ToUtf8(u) : std::string();
    case COL_WINK: return Utf16ToUtf8(d.GetWinkColumnText(nRow));
    case COL_TEXT: return d.GetRowText(nRow, rtf) ? rtf : std::string();
    case VALUE_VCHIP_SYSTEM: return vchip([](const CVChipTrigger& t) { return t.m_nRatingSystem; });
    case VALUE_VCHIP_TV: return vchip([](const CVChipTrigger& t) { return t.m_nTVRating; });
    case VALUE_VCHIP_MPAA: return vchip([](const CVChipTrigger& t) { return t.m_nMpaaRating; });
    case VALUE_VCHIP_CANENG: return vchip([](const CVChipTrigger& t) { return t.m_nCanEngRating; });
    case VALUE_VCHIP_CANFRE: return vchip([](const CVChipTrigger& t) { return t.m_nCanFreRating; });
    case VALUE_VCHIP_CONTENT: return vchip([](const CVChipTrigger& t) { return t.m_wContentFlags; });
    default: return {};
  }
}

// The way a cell changes with undo: bring the text into stored form, compare, write, repaint, and
// record the old value. nAddMode tells the undo lists whether this is a new action, an undo or a
// redo; the caret values are kept with the command for the text editor.
bool CFormGridCore::SetCellValue(int nRow, int nCol, const std::string& textIn, int nAddMode, int undoCaret,
                                 int undoStart, int undoEnd, int redoCaret, int redoStart, int redoEnd) {
  if (nRow <= 0 || nRow > GetRowCount() || nCol <= 0 || nCol >= kGridValueSlots) return false;
  std::string text = textIn;
  if (nCol == COL_TEXT) {
    if (IsBlackOnWhite())
      m_pDoc->NormalizeRowText(text);
    else
      ToStoredColors(text, true);
  }
  // Has to be read before the store, which overwrites it. An equal value counts as success but
  // records nothing, so there are no undo steps without effect.
  const std::string old = GetStoreValue(nRow, nCol);
  if (old == text) return true;
  const bool bRaw = nCol == COL_TEXT && m_bRawStore;
  if (!StoreCellText(nRow, nCol, text, bRaw)) return false;
  // Time-code columns have already refreshed their wider range in StoreCellText, and with a raw
  // store the editor already shows the text, so neither is repainted here.
  if (!IsTimecodeColumn(nCol) && !bRaw) RefreshGridRange(nRow, nCol, nRow, nCol, 1);
  auto cmd = std::make_unique<CGXSetGridValueCmd>(nRow, nCol, old, undoCaret, undoStart, undoEnd, redoCaret, redoStart,
                                                  redoEnd);
  // The command moves the current cell except when a text change is recorded in undo mode together
  // with a redo caret.
  cmd->m_bMoveCell = !(nAddMode == kCmdUndo && nCol == COL_TEXT && redoCaret);
  AddCommand(std::move(cmd), nAddMode);
  return true;
}

bool CFormGridCore::SetCellLong(int nRow, int nCol, long n) { return SetCellValue(nRow, nCol, FmtInt(n)); }
// Uses the same %f format as GetStoreValue, so an unchanged 12.5 compares equal as "12.500000".
// With another format, setting the same position again would record a change.
bool CFormGridCore::SetCellFloat(int nRow, int nCol, float f) { return SetCellValue(nRow, nCol, Fmt("%f", f)); }
bool CFormGridCore::SetCellShort(int nRow, int nCol, uint16_t w) { return SetCellValue(nRow, nCol, FmtInt(w)); }

// ---- Current cell and editing ---------------------------------------------------------------------------

int CFormGridCore::GetCurrentRow(int* pCol) const {
  if (!HasCurrentCell()) return 1;
  if (pCol) *pCol = m_nCurCol;
  return m_nCurRow <= 0 ? 1 : m_nCurRow;
}

bool CFormGridCore::GotoRow(int nRow) {
  if (nRow <= 0 || nRow > GetRowCount() || !HasCurrentCell()) return false;
  const bool ok = MoveCurrentCell(nRow, m_nCurCol);
  if (ok) {
    if (m_nCurCol == COL_TEXT && m_editor.bActive) SetEditorSelection(0, 0);
    RefreshGrid(2);
  }
  return ok;
}

// Makes a cell current, row 0 included. The edit in progress is stored and closed first, while the
// old cell is still current; the move goes on even if that store fails.
bool CFormGridCore::MoveCurrentCell(int nRow, int nCol) {
  if (nRow > GetRowCount() || nRow < 0 || nCol < 0 || nCol >= kGridColumns) return false;
  if (nRow != m_nCurRow || nCol != m_nCurCol) TransferCurrentCell(true, true);
  // Anchoring keeps the row two below the top while editing.
  if (m_pCfg && m_pCfg->m_EnaAnchorEdit && nRow >= m_nTopRow + 3) {
    m_selection.clear();
    // With the top at row 10, moving to row 13 brings the top to 11, while a move to row 12 leaves
    // it alone.
    SetTopRow(nRow - 2);
  }
  m_nCurRow = nRow;
  m_nCurCol = nCol;
  if (m_pWindow) m_pWindow->CurrentCellChanged();
  if (nCol == COL_TEXT && nRow > 0) {
    const bool bSingle = m_selection.empty() || (m_selection.size() == 1 && m_selection[0].Rows() == 1);
    // The text editor is requested through the host and not opened here. A selection of several
    // rows suppresses the request, so the selection stays usable for row commands.
    if (bSingle) Post(WM_GRID_ACTIVATE_TEXT, 0, 0);
  }
  if (nRow > 0 && nRow != m_nLastRenderedRow) NotifyRowChanged(nRow);
  return true;
}

void CFormGridCore::SetTopRow(int n) {
  // An empty grid gives 1. The inner max is required because std::clamp is undefined when the
  // upper bound is below the lower one.
  m_nTopRow = std::clamp(n, 1, std::max(1, GetRowCount()));
  if (m_pWindow) m_pWindow->InvalidateAll();
}

void CFormGridCore::SelectRange(const GridRange& r, bool bAdd) {
  if (!bAdd) m_selection.clear();
  // Corners may arrive in any order, for example from dragging upwards; they are stored sorted,
  // which the loops over the selection rely on.
  GridRange n = r;
  if (n.top > n.bottom) std::swap(n.top, n.bottom);
  if (n.left > n.right) std::swap(n.left, n.right);
  m_selection.push_back(n);
  if (m_pWindow) m_pWindow->InvalidateAll();
}

void CFormGridCore::SelectRows(int nFirst, int nLast, bool bAdd) {
  SelectRange({std::min(nFirst, nLast), 0, std::max(nFirst, nLast), kGridColumns - 1}, bAdd);
}

// Gives each selected row once, in ascending order, without the header and limited to the existing
// rows: ranges 2 to 4 and 3 to 6 give 2, 3, 4, 5, 6. With nothing selected, the current row stands
// in for the selection.
std::vector<int> CFormGridCore::GetSelectedRows() const {
  std::vector<int> rows;
  const int count = GetRowCount();
  for (const GridRange& r : m_selection)
    for (int i = std::max(r.top, 1); i <= std::min(r.bottom, count); ++i) rows.push_back(i);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty() && m_nCurRow > 0 && m_nCurRow <= count) rows.push_back(m_nCurRow);
  return rows;
}

void CFormGridCore::GetSelectionIntervals(std::vector<std::pair<int, int>>& rows,
                                          std::vector<std::pair<int, int>>& cols) const {
  rows.clear();
  cols.clear();
  const int count = GetRowCount();
  std::vector<std::pair<int, int>> r, c;
  for (const GridRange& g : m_selection) {
    r.push_back({std::max(g.top, 1), std::min(g.bottom, count)});
    c.push_back({std::max(g.left, 0), std::min(g.right, kGridColumns - 1)});
  }
  if (m_selection.empty() && m_nCurRow > 0) {
    r.push_back({m_nCurRow, m_nCurRow});
    c.push_back({m_nCurCol, m_nCurCol});
  }
  // Sorting lets one pass join overlapping and touching intervals: 1 to 3, 4 to 6 and 8 to 9
  // become 1 to 6 and 8 to 9. A range holding only the header was clipped to 1 to 0 above and is
  // skipped as empty.
  auto merge = [](std::vector<std::pair<int, int>>& in, std::vector<std::pair<int, int>>& out) {
    std::sort(in.begin(), in.end());
    for (auto& p : in) {
      if (p.first > p.second) continue;
      if (!out.empty() && p.first <= out.back().second + 1)
        out.back().second = std::max(out.back().second, p.second);
      else
        out.push_back(p);
    }
  };
  merge(r, rows);
  merge(c, cols);
}

// Opens the editor on the current cell with the displayed value. bByProgram leaves bInUse off
// until the first change, which separates an editor opened by the program from one the user works
// in.
bool CFormGridCore::ActivateEditor(long nCaret, bool bByProgram) {
  if (m_nCurRow <= 0 || m_nCurRow > GetRowCount() || !CellEditable(m_nCurCol)) return false;
  GridCell cell;
  ReadCell(m_nCurRow, m_nCurCol, cell);
  m_editor.bInUse = !bByProgram;
  m_editor.bActive = true;
  m_editor.nRow = m_nCurRow;
  m_editor.nCol = m_nCurCol;
  m_editor.value = cell.text;
  m_editor.bModified = false;
  long len = 0;
  if (m_nCurCol == COL_TEXT)
    len = static_cast<long>(RtfToPlainText(cell.text).size());
  else
    len = static_cast<long>(Utf8ToUtf16(cell.text).size());
  // The caret counts UTF-16 units of the plain text, not of the RTF source. A negative or too
  // large caret goes to the end, so -1 is a way to ask for that.
  if (nCaret < 0 || nCaret > len) nCaret = len;
  m_editor.nSelStart = m_editor.nSelEnd = nCaret;
  if (m_pWindow) m_pWindow->EditorChanged();
  return true;
}

// Takes over a selection the editor widget reports. Unlike SetEditorSelection it does not notify
// the window, which would otherwise set the widget again in answer to its own report.
void CFormGridCore::OnEditorSelection(long nSelStart, long nSelEnd) {
  m_editor.nSelStart = nSelStart;
  m_editor.nSelEnd = nSelEnd;
}

void CFormGridCore::SetEditorSelection(long nSelStart, long nSelEnd) {
  m_editor.nSelStart = nSelStart;
  m_editor.nSelEnd = nSelEnd;
  if (m_pWindow) m_pWindow->EditorChanged();
}

// Called for each change in the editor. Columns other than the text only keep the value, and
// TransferCurrentCell stores it later; the text column is stored right away.
void CFormGridCore::OnEditorChanged(const std::string& value, long nSelStart, long nSelEnd) {
  if (!m_editor.bActive) return;
  m_editor.value = value;
  m_editor.bModified = true;
  m_editor.bInUse = true;
  m_editor.nSelStart = nSelStart;
  m_editor.nSelEnd = nSelEnd;
  if (m_pDoc) m_pDoc->SetModifiedFlag(true);
  if (m_editor.nCol != COL_TEXT) return;
  // The caption cell stores every change at once, remembering the caret for undo.
  const int row = m_editor.nRow;
  // The selection left by the previous change in this row is where undo should put the caret. For
  // the first change there is none, and uc stays 0 to say so.
  int uc = 0, us = -1, ue = -1;
  if (m_nMemRow == row && m_nMemCol == COL_TEXT) {
    uc = 1;
    us = m_nMemSelStart;
    ue = m_nMemSelEnd;
  }
  // The flag reaches SetCellValue as state, not as a parameter, so it must be reset straight after
  // the call; left on, later stores of caption text would be raw as well.
  m_bRawStore = true;
  std::string text = value;
  SetCellValue(row, COL_TEXT, text, kCmdDo, uc, us, ue, 1, nSelStart, nSelEnd);
  m_bRawStore = false;
  m_nMemRow = row;
  m_nMemCol = COL_TEXT;
  m_nMemSelStart = nSelStart;
  m_nMemSelEnd = nSelEnd;
  if (!m_bSpellCheckRunning) {
    // The row-changed message is only noted here and sent by FlushCurrentRowNotice, so a series of
    // key presses need not send one message each.
    m_bNoticePending = true;
    m_nNoticeRow = row;
  }
  m_editor.bModified = false;
  // The text determines the reading rate, so that column is repainted too. Since the raw store
  // skips its own refresh, this call is also what starts the timing check after typing.
  RefreshGridRange(row, COL_WPM, row, COL_WPM, 1);
}

// Stores a pending edit (bStore) and closes the editor (bEnd). The text column is left out because
// OnEditorChanged has stored it already. The result reports the store alone: with bEnd the editor
// closes even when the store failed.
bool CFormGridCore::TransferCurrentCell(bool bStore, bool bEnd) {
  if (!m_editor.bActive) return true;
  bool ok = true;
  if (bStore && m_editor.bModified && m_editor.nCol != COL_TEXT) {
    std::string v = m_editor.value;
    // A time code is stored in its normalised form.
    if (IsTimecodeColumn(m_editor.nCol) && !v.empty() && m_editor.nCol != COL_DURATION && m_pDoc)
      v = CTimecode(v, m_pDoc->GetTimeCodeMode()).GetText();
    ok = SetCellValue(m_editor.nRow, m_editor.nCol, v);
    m_editor.bModified = false;
  }
  if (bEnd) {
    m_editor.bActive = false;
    // Forgetting the remembered selection makes the next edit of this cell begin without an undo
    // caret from the earlier session.
    m_nMemRow = m_nMemCol = -1;
    if (m_pWindow) {
      m_pWindow->EditorChanged();
      m_pWindow->InvalidateRange(m_editor.nRow, 0, m_editor.nRow, kGridColumns - 1);
    }
  }
  return ok;
}

// Reads the cell again after its row was changed from elsewhere. Unstored input in the editor is
// discarded; an editor whose row no longer exists is closed.
void CFormGridCore::ReloadEditor() {
  if (!m_editor.bActive) return;
  if (m_editor.nRow > GetRowCount()) {
    m_editor.bActive = false;
  } else {
    GridCell cell;
    ReadCell(m_editor.nRow, m_editor.nCol, cell);
    m_editor.value = cell.text;
    m_editor.bModified = false;
  }
  if (m_pWindow) m_pWindow->EditorChanged();
}

// ---- Undo -----------------------------------------------------------------------------------------------

void CFormGridCore::AddCommand(std::unique_ptr<CGXCommand> cmd, int nMode) {
  if (!cmd) return;
  // Row heights and styles are not part of the undo history, so their commands are dropped here.
  // The command is destroyed when it is not kept, so callers must not use it afterwards.
  const int kind = ClassifyCommand(*cmd);
  if (!m_param.m_bUndoEnabled || kind == kKindSetRowHeight || kind == kKindSetStyleRange) return;
  m_param.Add(std::move(cmd), nMode);
}

void CFormGridCore::BeginTrans(const std::string& description) { m_param.BeginTrans(description); }
void CFormGridCore::CommitTrans() { m_param.CommitTrans(kCmdDo); }

void CFormGridCore::Rollback() {
  // The block is taken out of the lists first, so the open transaction has ended before its
  // changes are reversed. With none open there is nothing to do.
  std::unique_ptr<CGXBlockCmd> block = m_param.TakeTrans();
  if (!block) return;
  // What the transaction changed so far is taken back without being recorded.
  const bool bWas = m_param.m_bUndoEnabled;
  m_param.m_bUndoEnabled = false;
  // Last change first: if a cell went from A to B to C, this restores B and then A, while forward
  // order would end at B. Undo is off meanwhile because executing a command would otherwise record
  // new ones.
  for (auto it = block->m_commands.rbegin(); it != block->m_commands.rend(); ++it) (*it)->Execute(*this, kCmdUndo);
  m_param.m_bUndoEnabled = bWas;
}

bool CFormGridCore::CanUndo() const { return !m_param.Current().undo.empty(); }
bool CFormGridCore::CanRedo() const { return !m_param.Current().redo.empty(); }

bool CFormGridCore::Undo() {
  auto& list = m_param.Current().undo;
  if (list.empty()) return false;
  // A pending edit is stored first and becomes the newest command, so it is what this undo takes
  // back. For that reason the last entry is read only after this call.
  TransferCurrentCell(true, true);
  std::unique_ptr<CGXCommand> cmd = std::move(list.back());
  list.pop_back();
  const bool bLock = m_param.m_bLockUpdate;
  // The lock keeps each change of a block from starting its own timing check; the refresh at the
  // end does it once, after the previous lock state is back.
  m_param.m_bLockUpdate = true;
  const bool ok = cmd->Execute(*this, kCmdUndo);
  m_param.m_bLockUpdate = bLock;
  // A command that failed goes back to its place, so the step is not lost and can be tried again.
  if (!ok) m_param.Current().undo.push_back(std::move(cmd));
  ClearRowHeights();
  RefreshGrid(2);
  return ok;
}

bool CFormGridCore::Redo() {
  auto& list = m_param.Current().redo;
  if (list.empty()) return false;
  // The editor is stored but stays open here, unlike in Undo.
  TransferCurrentCell(true, false);
  std::unique_ptr<CGXCommand> cmd = std::move(list.back());
  list.pop_back();
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  const bool ok = cmd->Execute(*this, kCmdRedo);
  m_param.m_bLockUpdate = bLock;
  if (!ok) m_param.Current().redo.push_back(std::move(cmd));
  ClearRowHeights();
  RefreshGrid(2);
  return ok;
}

// ---- Refresh and the timing check -----------------------------------------------------------------------

void CFormGridCore::RefreshGrid(int) {
  // In live mode nothing is checked or repainted from here. While updates are locked only the
  // timing check is left out; the window is still told to repaint.
  if (IsLive()) return;
  if (!m_param.m_bLockUpdate) ComputeTimingErrors();
  if (m_pWindow) m_pWindow->InvalidateAll();
}

void CFormGridCore::RefreshGridRange(int nTop, int nLeft, int nBottom, int nRight, int) {
  if (IsLive()) return;
  if (!m_param.m_bLockUpdate) ComputeTimingErrors();
  if (m_pWindow) m_pWindow->InvalidateRange(nTop, nLeft, nBottom, nRight);
}

bool CFormGridCore::ComputeSendWindow(int nFirst, int nLast, const CTimecode& start, CTimecode& sendStart,
                                      CTimecode& sendEnd, bool& bEmpty, int& nPairs) {
  // Works out when the bytes of a caption must be sent for it to appear at its start time. A false
  // result means it could not be calculated, and the output values must then not be used.
  if (!m_pDoc || !m_pFacade) return false;
  uint16_t mode = 0;
  if (!m_pDoc->GetDisplayMode(nFirst, mode)) return false;
  // The formatted bytes determine the frame counts, so these are read between formatting and the
  // end of the calculating state. Each way out after this line has to switch that state off again.
  m_pFacade->SetCalculating(true);
  uint16_t fmtMode = 0;
  bool bAllBlank = false;
  const bool ok = m_pDoc->FormatRowBytes(nFirst, nLast, fmtMode, bAllBlank);
  if (!ok) {
    m_pFacade->SetCalculating(false);
    return false;
  }
  const int send = m_pFacade->GetSendFrames(mode);
  const int cmdEx = m_pFacade->GetCommandFramesEx(mode);
  const int cmd = m_pFacade->GetCommandFrames(mode);
  const int blank = m_pFacade->GetBlock().BlankFrames;
  const bool blankOn = m_pFacade->GetBlock().EnaBlankFrames != 0;
  m_pFacade->SetCalculating(false);
  const bool film = start.GetMode() == 3;
  sendStart = start;
  nPairs = 0;
  // Other devices send from the start time on and have no separate erase case, so blank text is
  // not reported as empty.
  if (!m_pFacade->IsCaptionDevice()) {
    bEmpty = false;
    sendEnd = start + send;
  } else if (bAllBlank) {
    bEmpty = true;
    sendEnd = start + cmdEx;
  } else {
    bEmpty = false;
    if (mode != kDisplayPopOn) {
      sendEnd = start + send;
      if (film) {
        nPairs = send;
        CQuilloDoc::AdvanceTimecodeByPairs(sendEnd, start, send, 0);
        sendEnd += 1;
      }
    } else {
      // Pop-on captions are loaded beforehand and shown by a short command. With start 100, send
      // 20 and cmd 2 the window is 80 to 102; with blank frames on, cmdEx 3 and blank 1, it begins
      // at 76.
      sendStart = start - send;
      if (blankOn) sendStart -= cmdEx + blank;
      sendEnd = start + cmd;
      if (film) {
        // In film mode the window is counted in byte pairs, 20 + 3 + 1 + 1 = 25 with the same
        // numbers, and this start replaces the one calculated above.
        nPairs = send + (blankOn ? cmdEx + blank : 0) + 1;
        CQuilloDoc::FindTransmitStart(sendStart, start, nPairs);
      }
    }
  }
  return true;
}

// Checks whether the send window of a caption overlaps that of the one before. Only unchecked rows
// are worked on, so repeated calls from the refresh methods cost little when nothing changed. Runs
// only with both the general and the timing switch on.
void CFormGridCore::ComputeTimingErrors() {
  if (m_bSpellCheckRunning || !m_errors.bEnabled || !m_errors.bTimingEnabled || !m_pDoc || !m_pFacade) return;
  CQuilloDoc& d = *m_pDoc;
  const int count = GetRowCount();
  // A negative tolerance counts as 0; converted to unsigned directly it would become huge and hide
  // every overlap.
  const unsigned tol = static_cast<unsigned>(std::max(0, m_errors.nToleranceFrames));
  // Every row is checked, the last one of the program included.
  int r = 1;
  while (r <= count && d.FindNextUncheckedRow(r) && r <= count) {
    CTimecode start;
    // A row without a start time, or starting at frame 0, has no send window. It is marked as
    // checked so that the search does not stop at it again.
    if (!d.GetStartTime(r, start) || start.GetFrames() == 0) {
      d.SetTimingFlags(r, kTimingChecked);
      ++r;
      continue;
    }
    // The limits make sure the range contains r itself. Since last is never below r, r = last + 1
    // always moves forward and the loop ends.
    const int last = std::max(r, d.GetCaptionLastRow(r));
    const int first = std::min(r, d.GetCaptionFirstRow(r));
    uint16_t mode = 0;
    d.GetDisplayMode(first, mode);
    uint16_t flags = kTimingChecked;
    CTimecode sendStart, sendEnd;
    if (mode != kDisplayPassThrough) {
      bool bEmpty = false;
      int pairs = 0;
      if (!ComputeSendWindow(first, last, start, sendStart, sendEnd, bEmpty, pairs)) {
        if (bEmpty) flags |= kTimingEmptyCaption;
      } else {
        flags = kTimingChecked | kTimingSendTimesValid;
        uint16_t prevFlags = 0;
        CTimecode prevStart, prevEnd;
        const int prev = first - 1;
        // The previous row counts only if it was checked and its send times are valid; otherwise
        // there is no window to compare with, and no error is set.
        const bool bPrev = prev >= 1 && d.GetTimingFlags(prev, prevFlags) && (prevFlags & 9) == 9 &&
                           d.GetSendStartTime(prev, prevStart) && d.GetSendEndTime(prev, prevEnd);
        if (bPrev) {
          if (!bEmpty && mode == kDisplayPopOn && (prevFlags & kTimingEmptyCaption)) {
            // An erase sent just before: this caption's window starts before it.
            const int prevLen = prevEnd.GetFrames() - prevStart.GetFrames();
            // The erase must go out before this caption's data, so the start moves forward in time
            // by its length: an erase window of 96 to 99 turns a start of 80 into 77. The
            // comparison is then made with the row before the erase.
            sendStart -= std::max(0, prevLen);
            uint16_t f2 = 0;
            CTimecode end2;
            if (prev - 1 >= 1 && d.GetTimingFlags(prev - 1, f2) && (f2 & 9) == 9 && d.GetSendEndTime(prev - 1, end2) &&
                sendStart <= end2 && static_cast<unsigned>(end2.GetFrames() - sendStart.GetFrames()) > tol)
              flags = kTimingChecked | kTimingError | kTimingSendTimesValid;
          } else if (sendStart <= prevEnd &&
                     static_cast<unsigned>(prevEnd.GetFrames() - sendStart.GetFrames()) > tol) {
            // The overlap must exceed the tolerance: a previous end of 110 and a start of 105
            // overlap by 5, an error with tolerance 4 but not with 5. The comparison before the
            // cast keeps the difference from being negative.
            flags = kTimingChecked | kTimingError | kTimingSendTimesValid;
          }
        }
        if (bEmpty) flags |= kTimingEmptyCaption;
      }
    }
    // All rows of the caption get the same result, so the row before the next caption carries the
    // window that caption is compared with.
    for (int i = first; i <= last; ++i) {
      if (flags & kTimingSendTimesValid) {
        d.SetSendStartTime(i, sendStart);
        d.SetSendEndTime(i, sendEnd);
      }
      d.SetTimingFlags(i, flags);
    }
    r = last + 1;
  }
}

// ---- Columns and rows -----------------------------------------------------------------------------------

void CFormGridCore::InitColumnWidths(int nCharWidth) {
  // Fills in default widths where none is stored and writes them back to the configuration. The
  // duration column gets its calculated width every time, whatever was stored.
  for (int c = 0; c < kGridColumns; ++c) {
    int stored = m_pCfg ? m_pCfg->m_ColumnWidths[c] : m_widths[c];
    if (stored == 0 || c == COL_DURATION)
      stored = c == COL_TEXT ? m_nTextColWidth : static_cast<int>(GetGridColumnInfo(c).dWidthFactor * nCharWidth);
    if (m_pCfg) m_pCfg->m_ColumnWidths[c] = stored;
    m_widths[c] = stored;
  }
}

void CFormGridCore::ApplyColumnWidths() {
  for (int c = 0; c < kGridColumns; ++c) {
    if (m_pCfg && m_pCfg->m_ColumnWidths[c] > 0) m_widths[c] = m_pCfg->m_ColumnWidths[c];
    // Caption devices have a fixed text column, so the configured width is overruled, and
    // CanResizeColumn refuses to change it.
    if (c == COL_TEXT && IsCaptionDevice()) m_widths[c] = m_nTextColWidth;
  }
  ClearRowHeights();
}

void CFormGridCore::ResizeTextColumn(bool bWide) {
  if (IsCaptionDevice()) m_widths[COL_TEXT] = m_nTextColWidth + (bWide ? 6 : 0);
}

void CFormGridCore::ApplyVisibleColumns() {
  // Starts at 1, so column 0 is not affected by the setting. Without a configuration the other
  // columns are all shown.
  for (int c = 1; c < kGridColumns; ++c) m_hidden[c] = m_pCfg ? m_pCfg->m_VisibleColumns[c] == 0 : false;
  if (m_pWindow) {
    m_pWindow->RowsChanged();
    m_pWindow->InvalidateAll();
  }
}

// Numbers out of range count as hidden, so callers can skip them without a test of their own.
// During printing the print selection replaces the screen selection, and button and gap columns
// are left out.
bool CFormGridCore::IsColHidden(int nCol) const {
  if (nCol < 0 || nCol >= kGridColumns) return true;
  if (m_bPrinting) return IsButtonOrGapColumn(nCol) || (m_pCfg && m_pCfg->m_PrintColumns[nCol] == 0);
  return m_hidden[nCol];
}

int CFormGridCore::GetColumnWidth(int nCol) const {
  if (IsColHidden(nCol)) return 0;
  // m_widths holds widths at 100 percent; the zoom is applied on reading, so 80 at zoom 150 gives
  // 120.
  return m_widths[nCol] * m_nZoom / 100;
}

bool CFormGridCore::CanResizeColumn(int nCol) const {
  if (IsColHidden(nCol) || IsButtonOrGapColumn(nCol)) return false;
  return !(nCol == COL_TEXT && IsCaptionDevice());
}

bool CFormGridCore::StoreColumnWidth(int nCol, int nWidth) {
  if (nCol < 0 || nCol >= kGridColumns || nWidth < 10 || !CanResizeColumn(nCol)) return false;
  // Converts the screen width back to 100 percent. Whole-number division may lose a pixel: 100 at
  // zoom 150 is stored as 66 and shown as 99.
  const int w = nWidth * 100 / std::max(1, m_nZoom);
  m_widths[nCol] = w;
  if (m_pCfg) m_pCfg->m_ColumnWidths[nCol] = w;
  ClearRowHeights();
  if (m_pWindow) m_pWindow->InvalidateAll();
  return true;
}

// Heights are measured on demand and cached by row number with the zoom included; slot 0 stays
// unused. The header and rows out of range get the default height without touching the cache.
int CFormGridCore::GetRowHeight(int nRow) const {
  const int base = m_nDefaultRowHeight * m_nZoom / 100;
  if (nRow <= 0 || !m_pDoc || nRow > GetRowCount()) return base;
  if (static_cast<int>(m_rowHeights.size()) <= GetRowCount()) m_rowHeights.resize(GetRowCount() + 1, 0);
  int& h = m_rowHeights[nRow];
  if (h > 0) return h;
  int lines = 1;
  std::string rtf;
  if (!IsColHidden(COL_TEXT) && m_pDoc->GetRowText(nRow, rtf) && !rtf.empty()) {
    const std::u16string plain = RtfToPlainText(rtf);
    // Each CR starts another line. The window may count more because it knows where lines wrap,
    // and the larger count is used. At most 15 lines add to the height, so one long caption cannot
    // fill the grid.
    lines = 1 + static_cast<int>(std::count(plain.begin(), plain.end(), u'\r'));
    if (m_pWindow) lines = std::max(lines, m_pWindow->CaptionLineCount(rtf));
    lines = std::min(lines, 15);
  }
  // With a line height of 16, two lines at zoom 150 give (32 + 6) * 150 / 100 = 57 pixels, unless
  // the default height is larger.
  h = std::max(base, (lines * m_nLineHeight + 6) * m_nZoom / 100);
  return h;
}

int CFormGridCore::PixelsToHeightUnits(int nPixels) const { return nPixels * (1000 / std::max(1, m_nLineHeight)); }

void CFormGridCore::SetZoom(int nPercent) {
  // Values outside 10 to 400 are ignored and the present zoom stays. The cached heights include
  // the zoom, so they are dropped when it changes.
  if (nPercent < 10 || nPercent > 400) return;
  m_nZoom = nPercent;
  ClearRowHeights();
  if (m_pWindow) {
    m_pWindow->RowsChanged();
    m_pWindow->InvalidateAll();
  }
}

// ---- Row services ---------------------------------------------------------------------------------------

bool CFormGridCore::GetSelectedRowSpan(int& nFirst, int& nLast) {
  // Pending input is stored first so that the caller works on current data. At least two rows are
  // needed, else both results stay -1. The span includes unselected rows between: rows 2 and 5
  // give 2 to 5.
  nFirst = nLast = -1;
  TransferCurrentCell(true, false);
  const std::vector<int> rows = GetSelectedRows();
  if (rows.size() < 2) return false;
  nFirst = std::max(1, rows.front());
  nLast = rows.back();
  return true;
}

// Row 0 with bSelect reduces the selection to its first row, or selects the current row if there
// is no selection. A row past the end leaves the selection as it is.
void CFormGridCore::SelectSingleRow(unsigned nRow, bool bSelect) {
  if (!bSelect) {
    m_selection.clear();
  } else if (nRow != 0) {
    if (static_cast<int>(nRow) > GetRowCount()) return;
    SelectRows(static_cast<int>(nRow), static_cast<int>(nRow));
  } else {
    const std::vector<int> rows = GetSelectedRows();
    if (!rows.empty() && rows.front() >= 1) SelectRows(rows.front(), rows.front());
  }
  if (m_pWindow) m_pWindow->InvalidateAll();
}

void CFormGridCore::MoveToNextRow() {
  if (HasCurrentCell() && m_nCurRow < GetRowCount()) MoveCurrentCell(m_nCurRow + 1, m_nCurCol);
}

void CFormGridCore::MoveToPreviousRow() {
  if (HasCurrentCell() && m_nCurRow > 1) MoveCurrentCell(m_nCurRow - 1, m_nCurCol);
}

// Sends the notice OnEditorChanged left, with 1 as lParam to tell it from a plain row move.
void CFormGridCore::FlushCurrentRowNotice() {
  if (!m_bNoticePending) return;
  // Cleared before sending, so a call made while the message is handled does not send it twice. A
  // notice whose row is no longer being edited is dropped.
  m_bNoticePending = false;
  const int row = m_nNoticeRow;
  if (row >= 1 && row <= GetRowCount() && m_editor.bActive && m_editor.nCol == COL_TEXT && m_editor.nRow == row &&
      !m_bSpellCheckRunning)
    Send(WM_GRID_ROW_CHANGED, row, 1);
}
