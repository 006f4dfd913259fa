// The grid's caption formatting operations: display mode, background, positions and justification, moves by
// one line or character, character effects and colours, letter case and the Codi font. Each changes the
// selected rows through the cell store, so one command is one undo step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>

#include "devices/CCaptionControl.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"
#include "ui/core/CaptionColorTable.h"

namespace {

// Applies caption formatting to the selected body rows of the grid. Placement, display mode and
// background commands hand a small callback to one shared row loop, which wraps the writes in a
// transaction. Character effects, colours and letter case instead load a row's rich text into the
// shared work control, change it there and store the resulting RTF. These three first look for an
// open caption editor on the current row: if there is one they change its text, otherwise the
// selected rows. Text read from the document is converted to display colours before it goes into a
// cell.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t' || c < 0x20; }

// Maps one UTF-16 unit to one unit, so a converted text keeps its length and its positions. ASCII
// is handled by hand and does not depend on the C locale; the rest goes through towupper, which
// does.
char16_t Upper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
}
char16_t Lower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

// The whole text of a control selected and its format read.
uint32_t WholeFormat(CCaptionEditCtrl& c, CHARFORMAT2W& cf) {
  // The whole text stays selected afterwards. ApplyCharEffect relies on that: it calls ApplyEffect
  // straight after this without selecting again.
  c.SetSel(0, -1);
  return c.GetSelectionCharFormat(cf);
}

// An effect counts as set when its bit is in the returned mask as well as in the effects. A
// selection with mixed formatting is reported without the mask bit, so half-bold text counts as
// not bold and the next toggle makes it bold throughout.
bool HasEffect(uint32_t nMaskOut, const CHARFORMAT2W& cf, uint32_t nMask) {
  return (nMaskOut & nMask) && (cf.dwEffects & nMask);
}

}  // namespace

// ---- The row pattern ------------------------------------------------------------------------------------

std::vector<int> CFormGridCore::SelectedBodyRows() const {
  std::vector<int> rows;
  // Row 0 is the header and is dropped, as are selected rows beyond the present row count.
  for (int r : GetSelectedRows())
    if (r > 0 && r <= GetRowCount()) rows.push_back(r);
  return rows;
}

// Runs fn once per selected body row inside one transaction. The callbacks use m_pDoc without a
// test of their own because it is checked here, and the rows are copied first, so a change of
// selection during the loop does not disturb it. No transaction is opened for an empty selection.
template <typename Fn>
void CFormGridCore::ForSelectedRows(const char* pszName, Fn fn) {
  if (!m_pDoc) return;
  const std::vector<int> rows = SelectedBodyRows();
  if (rows.empty()) return;
  BeginTrans(pszName);
  const bool bMany = rows.size() >= 2;
  const bool bLock = m_param.m_bLockUpdate;
  if (bMany) m_param.m_bLockUpdate = true;
  for (int r : rows) fn(r);
  CommitTrans();
  // With two or more rows the redraw was held back, so one refresh makes up for it after the
  // commit. The earlier lock value is put back rather than FALSE, which keeps a lock set by the
  // caller.
  if (bMany) {
    m_param.m_bLockUpdate = bLock;
    RefreshGrid(2);
  }
}

bool CFormGridCore::AllSelectedHave(int nCol, const std::string& value) const {
  const std::vector<int> rows = SelectedBodyRows();
  // Without this test an empty selection would pass the loop and report a match.
  if (rows.empty()) return false;
  for (int r : rows)
    if (GetStoreValue(r, nCol) != value) return false;
  return true;
}

void CFormGridCore::SetCaptionMode(int nMode) {
  ForSelectedRows("Caption Mode", [&](int r) { SetCellShort(r, COL_DISPLAY, static_cast<uint16_t>(nMode)); });
}

void CFormGridCore::SetBackgroundMode(int nType) {
  if (!m_pDoc) return;
  // With global attributes the device's type is changed as well, even when no row is selected,
  // because this happens before the row loop and outside its transaction.
  if (m_pDoc->m_bGlobalAttributes) m_pDoc->SetDeviceBackgroundType(nType);
  ForSelectedRows("Background", [&](int r) {
    SetCellLong(r, COL_BACKGROUND, static_cast<long>(m_pDoc->GetRowBackgroundWord(r, nType)));
  });
}

void CFormGridCore::SetHorizontalPosition(float f) {
  ForSelectedRows("Horizontal Position", [&](int r) { SetCellFloat(r, COL_HPOS, f); });
}

void CFormGridCore::SetVerticalPosition(float f) {
  ForSelectedRows("Vertical Position", [&](int r) { SetCellFloat(r, COL_VPOS, f); });
}

void CFormGridCore::SetJustification(int nJustify) {
  ForSelectedRows("Justification", [&](int r) { SetCellShort(r, COL_JUSTIFY, static_cast<uint16_t>(nJustify)); });
}

namespace {
// Codes 0 to 8 form a 3 by 3 table: k / 3 picks the justification (1, 2 or 4) and k % 3 the
// position (0, -1 or -2). Code 5, for example, gives justification 2 and position -2.
int JustifyOfCode(int k) { return k <= 2 ? 1 : (k <= 5 ? 2 : 4); }
float PositionOfCode(int k) { return k % 3 == 0 ? 0.0f : (k % 3 == 1 ? -1.0f : -2.0f); }
}  // namespace

void CFormGridCore::SetJustifyPosition(int k) {
  if (k < 0 || k > 8) return;
  ForSelectedRows("Justify and Position", [&](int r) {
    SetCellFloat(r, COL_HPOS, PositionOfCode(k));
    SetCellShort(r, COL_JUSTIFY, static_cast<uint16_t>(JustifyOfCode(k)));
  });
}

bool CFormGridCore::MatchJustifyPosition(int nRow, int k) const {
  float f = 0;
  int16_t j = 0;
  if (!m_pDoc || !m_pDoc->GetHorzPos(nRow, f) || !m_pDoc->GetJustify(nRow, j)) return false;
  // Exact comparison of floats works here because 0, -1 and -2 have exact representations. A row
  // at a free position such as 0.25 matches no code.
  return f == PositionOfCode(k) && j == JustifyOfCode(k);
}

void CFormGridCore::SetHorizontalPositionOther() {
  if (!m_pDoc || !m_pHost) return;
  // The dialog starts from the current row's value, or row 1 without a current cell; -1 stands in
  // when the document gives none. A refused dialog leaves the rows untouched.
  float f = -1.0f;
  m_pDoc->GetHorzPos(HasCurrentCell() ? GetCurrentRow() : 1, f);
  if (!m_pHost->EditHorzPosition(f, m_nRasterColumns)) return;
  SetHorizontalPosition(f);
}

void CFormGridCore::SetVerticalPositionOther() {
  if (!m_pDoc || !m_pHost) return;
  float f = -2.0f;
  m_pDoc->GetVertPos(HasCurrentCell() ? GetCurrentRow() : 1, f);
  if (!m_pHost->EditVertPosition(f, m_nRasterRows)) return;
  // Kept for RepeatLastVerticalPosition, which applies the same value later without asking. It is
  // stored before the rows change, so it is remembered even when nothing is selected.
  if (m_pCfg) m_pCfg->SetLastVertPosOtherValue(f);
  SetVerticalPosition(f);
}

void CFormGridCore::RepeatLastVerticalPosition() {
  if (!m_pCfg) return;
  SetVerticalPosition(m_pCfg->GetLastVertPosOtherValue());
}

// ---- One-line and one-character moves -------------------------------------------------------------------

void CFormGridCore::MoveUpOneLine() {
  // Positions are fractions of the height in steps of about 1/15, with -1 for the middle and -2
  // for the bottom. The special values are turned into fractions, moved and turned back: -1
  // becomes 0.466666 and then 0.4, while 0.533332 lands on 0.466666 and is stored as -1. Ranges
  // are compared because the rounded step does not hit exact values.
  ForSelectedRows("Move Up", [&](int r) {
    float f = 0;
    if (!m_pDoc->GetVertPos(r, f)) return;
    double v = f;
    if (v == 0.0) {
      // The top wraps round to the bottom.
      v = -2.0;
    } else {
      if (v == -2.0) v = 0.933333;
      if (v == -1.0) v = 0.466666;
      v -= 0.066666;
      if (v <= 0.06) v = 0.0;
      if (v >= 0.46 && v <= 0.47) v = -1.0;
    }
    SetCellFloat(r, COL_VPOS, static_cast<float>(v));
  });
}

void CFormGridCore::MoveDownOneLine() {
  ForSelectedRows("Move Down", [&](int r) {
    float f = 0;
    if (!m_pDoc->GetVertPos(r, f)) return;
    double v = f;
    if (v == -2.0) {
      // The bottom wraps round to the top, the reverse of MoveUpOneLine. From 0.866667 one step
      // gives 0.933333, which the test at 0.93 turns into -2.
      v = 0.0;
    } else {
      if (v == -1.0) v = 0.466666;
      v += 0.066666;
      if (v >= 0.93) v = -2.0;
      if (v >= 0.46 && v <= 0.47) v = -1.0;
    }
    SetCellFloat(r, COL_VPOS, static_cast<float>(v));
  });
}

void CFormGridCore::MoveLeftOneCharacter() {
  ForSelectedRows("Move Left", [&](int r) {
    float f = 0;
    // Unlike the vertical moves there is no wrap: a row at the left edge stays there. The step is
    // 1/32, so -2 is read as 0.96875 and moves to 0.9375, and 0.5 moves to 0.46875, which is
    // stored as -1.
    if (!m_pDoc->GetHorzPos(r, f) || f == 0.0f) return;
    double h = f;
    if (h == -2.0) h = 0.96875;
    if (h == -1.0) h = 0.46875;
    h -= 0.03125;
    if (h <= 0.03) h = 0.0;
    if (h >= 0.46 && h <= 0.47) h = -1.0;
    SetCellFloat(r, COL_HPOS, static_cast<float>(h));
  });
}

void CFormGridCore::MoveRightOneCharacter() {
  ForSelectedRows("Move Right", [&](int r) {
    float f = 0;
    // The right edge is the end of the move. Since -2 returns here, the code below has to
    // translate just -1 before adding the step; 0.9375 reaches 0.96875 and becomes -2.
    if (!m_pDoc->GetHorzPos(r, f) || f == -2.0f) return;
    double h = f;
    if (h == -1.0) h = 0.46875;
    h += 0.03125;
    if (h >= 0.96) h = -2.0;
    if (h >= 0.46 && h <= 0.47) h = -1.0;
    SetCellFloat(r, COL_HPOS, static_cast<float>(h));
  });
}

void CFormGridCore::SetCodiFont() {
  if (!m_pDoc || !m_pHost) return;
  uint16_t w = 0;
  m_pDoc->GetCodiFont(HasCurrentCell() ? GetCurrentRow() : 1, w);
  int n = w;
  // One value is chosen, starting from the current row's font, and then written to the selected
  // rows whatever they held before.
  if (!m_pHost->EditCodiFont(n)) return;
  const std::vector<int> rows = SelectedBodyRows();
  if (rows.empty()) return;
  BeginTrans("Codi Font");
  for (int r : rows) SetCellShort(r, COL_FONT, static_cast<uint16_t>(n));
  CommitTrans();
}

// ---- Character effects and colours ----------------------------------------------------------------------

namespace {

// What one effect or colour command sets on a format.
struct FormatChange {
  uint32_t nEffect = 0;  // CFM_BOLD, CFM_ITALIC or CFM_UNDERLINE; 0 for a colour
  bool bText = true;
  COLORREF cr = 0;
};

void ApplyColor(CCaptionEditCtrl& c, const FormatChange& fc) {
  CHARFORMAT2W cf;
  if (fc.bText) {
    cf.dwMask = CFM_COLOR;
    // Zero effects also clear the automatic colour flag, without which crTextColor would be
    // ignored.
    cf.dwEffects = 0;
    cf.crTextColor = fc.cr;
  } else {
    // A pure white background is stored as 0xFAFAFA. The lookup below still uses the requested
    // colour, and a colour that maps to command 0 becomes the automatic background instead of a
    // stored value.
    const COLORREF cr = fc.cr == 0xFFFFFF ? 0xFAFAFA : fc.cr;
    cf.dwMask = CFM_BACKCOLOR;
    if (RgbToColorCommand(0, fc.cr) == 0) {
      cf.dwEffects = CFE_AUTOBACKCOLOR;
    } else {
      cf.dwEffects = 0;
      cf.crBackColor = cr;
    }
  }
  c.SetSelectionCharFormat(cf);
}

void ApplyEffect(CCaptionEditCtrl& c, uint32_t nEffect, bool bSet) {
  CHARFORMAT2W cf;
  cf.dwMask = nEffect;
  cf.dwEffects = bSet ? nEffect : 0;
  c.SetSelectionCharFormat(cf);
}

}  // namespace

void CFormGridCore::ApplyCharEffect(uint32_t nMask) {
  if (!m_pDoc) return;
  CCaptionEditCtrl& work = *m_pWork;
  BeginTrans("Character Format");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  if (m_editor.bActive && m_editor.nCol == COL_TEXT && m_editor.nRow == m_nCurRow) {
    // In the cell being edited the effect goes on the editor's selection.
    const int r = m_editor.nRow;
    const long s = m_editor.nSelStart, e = m_editor.nSelEnd;
    work.SetRtf(m_editor.value);
    work.SetSel(std::min(s, e), std::max(s, e));
    CHARFORMAT2W cf;
    const uint32_t got = work.GetSelectionCharFormat(cf);
    ApplyEffect(work, nMask, !HasEffect(got, cf, nMask));
    SetCellValue(r, COL_TEXT, work.GetRtf());
    ReloadEditor();
    // Reloading replaces the editor's content, so the selection is put back afterwards, in its
    // original direction and not in the sorted order used for SetSel.
    SetEditorSelection(s, e);
  } else {
    bool bDecided = false, bSet = true;
    for (int r : SelectedBodyRows()) {
      std::string rtf;
      if (!m_pDoc->GetRowText(r, rtf)) continue;
      work.SetRtf(rtf);
      if (work.GetTextLengthEx() == 0) continue;
      CHARFORMAT2W cf;
      const uint32_t got = WholeFormat(work, cf);
      // The first row with text decides for the others, so a mixed selection ends up uniform: if
      // that row is bold and the next one plain, both end up plain.
      if (!bDecided) {
        bDecided = true;
        bSet = !HasEffect(got, cf, nMask);
      }
      ApplyEffect(work, nMask, bSet);
      std::string out = work.GetRtf();
      ToDisplayColors(out);
      SetCellValue(r, COL_TEXT, out);
    }
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  // Formatting can change how text wraps, so cached row heights are dropped before the redraw.
  ClearRowHeights();
  RefreshGrid(2);
}

void CFormGridCore::SetTextColor(int nCommand, bool bText) {
  if (!m_pDoc || nCommand < kColorCommandFirst || nCommand > kColorCommandLast) return;
  FormatChange fc;
  fc.bText = bText;
  fc.cr = ColorCommandToRgb(nCommand);
  CCaptionEditCtrl& work = *m_pWork;
  BeginTrans("Text Color");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  if (m_editor.bActive && m_editor.nCol == COL_TEXT && m_editor.nRow == m_nCurRow) {
    const int r = m_editor.nRow;
    const long s = m_editor.nSelStart, e = m_editor.nSelEnd;
    work.SetRtf(m_editor.value);
    work.SetSel(std::min(s, e), std::max(s, e));
    ApplyColor(work, fc);
    SetCellValue(r, COL_TEXT, work.GetRtf());
    ReloadEditor();
    SetEditorSelection(s, e);
  } else {
    for (int r : SelectedBodyRows()) {
      std::string rtf;
      if (!m_pDoc->GetRowText(r, rtf)) continue;
      work.SetRtf(rtf);
      if (work.GetTextLengthEx() == 0) continue;
      work.SetSel(0, -1);
      ApplyColor(work, fc);
      std::string out = work.GetRtf();
      ToDisplayColors(out);
      SetCellValue(r, COL_TEXT, out);
    }
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  RefreshGrid(2);
}

bool CFormGridCore::IsCharEffectSet(uint32_t nMask) const {
  if (!m_pDoc) return false;
  // A control of its own is used, so a state query does not overwrite the text in the shared work
  // control.
  CCaptionEditCtrl c;
  if (m_editor.bActive && m_editor.nCol == COL_TEXT && m_editor.nRow == m_nCurRow) {
    c.SetRtf(m_editor.value);
    c.SetSel(std::min(m_editor.nSelStart, m_editor.nSelEnd), std::max(m_editor.nSelStart, m_editor.nSelEnd));
    CHARFORMAT2W cf;
    // cf is passed by reference and read inside HasEffect, after GetSelectionCharFormat has filled
    // it, so the order of the arguments does not matter.
    return HasEffect(c.GetSelectionCharFormat(cf), cf, nMask);
  }
  bool bAny = false;
  for (int r : SelectedBodyRows()) {
    std::string rtf;
    if (!m_pDoc->GetRowText(r, rtf)) continue;
    c.SetRtf(rtf);
    if (c.GetTextLengthEx() == 0) continue;
    CHARFORMAT2W cf;
    if (!HasEffect(WholeFormat(c, cf), cf, nMask)) return false;
    bAny = true;
  }
  // TRUE needs at least one row with text and the effect in each of them; empty rows are passed
  // over and cannot make it TRUE alone.
  return bAny;
}

bool CFormGridCore::GetSelectionTextColor(COLORREF& cr) const {
  if (!(m_editor.bActive && m_editor.nCol == COL_TEXT && m_editor.nRow == m_nCurRow)) return false;
  CCaptionEditCtrl c;
  std::string stored = m_editor.value;
  // The editor holds display colours, so a copy is converted back before the colour is read. The
  // editor's own value stays as it is.
  ToStoredColors(stored, false);
  c.SetRtf(stored);
  c.SetSel(std::min(m_editor.nSelStart, m_editor.nSelEnd), std::max(m_editor.nSelStart, m_editor.nSelEnd));
  CHARFORMAT2W cf;
  const uint32_t got = c.GetSelectionCharFormat(cf);
  if (!(got & CFM_COLOR)) return false;
  cr = cf.crTextColor;
  return true;
}

// ---- Letter case ----------------------------------------------------------------------------------------

bool CFormGridCore::IsCaseExceptionWord(const std::u16string& word) {
  std::u16string u;
  for (char16_t c : word) u += Upper(c);
  // The full stop is part of the word: "mr." matches and "mr" does not.
  return u == u"I" || u == u"I'M" || u == u"DR." || u == u"MRS." || u == u"MR.";
}

bool CFormGridCore::IsSentenceStart(int nRow) const {
  if (nRow <= 1 || !m_pDoc) return true;
  for (int r = nRow - 1; r >= 1; --r) {
    std::u16string t;
    if (!m_pDoc->GetRowPlainText(r, t) || t.empty()) continue;
    if (t.find_first_of(u".!?") == std::u16string::npos) continue;
    size_t i = t.size();
    while (i > 0 && IsBlank(t[i - 1])) --i;
    // Trailing blanks are skipped first, so "Stop. " ends a sentence, while "Stop. Then" does not,
    // as its last visible character is n.
    return i > 0 && (t[i - 1] == u'.' || t[i - 1] == u'!' || t[i - 1] == u'?');
  }
  return false;
}

void CFormGridCore::ChangeCaseInRange(int nChoice, CRichEditCtrlU& ctrl, long nFirst, long nLast, bool& bSentence,
                                      bool bConvert) {
  const std::u16string text = ctrl.GetTextEx();
  nFirst = std::max(0L, nFirst);
  nLast = std::min<long>(nLast, static_cast<long>(text.size()));
  std::u16string out = text;
  std::u16string word;
  long wordStart = -1;
  bool bEnd = false;
  auto finishWord = [&] {
    if (bEnd) bSentence = true;
    if (!word.empty() && IsCaseExceptionWord(word) && bConvert && wordStart >= 0) out[wordStart] = Upper(out[wordStart]);
    word.clear();
    bEnd = false;
    wordStart = -1;
  };
  for (long i = nFirst; i < nLast; ++i) {
    const char16_t c = text[i];
    char16_t n = c;
    if (nChoice == 1) {
      n = Upper(c);
    } else if (nChoice == 2) {
      n = Lower(c);
    } else if (nChoice == 3) {
      if (c != u' ' && c != u'\r' && c != u'\n') {
        if (wordStart < 0) wordStart = i;
        word += c;
        if (bSentence) {
          n = Upper(c);
          bSentence = false;
        } else {
          n = Lower(c);
          // Overwritten by each further character of the word, so a mark counts just at the word's
          // end: "3.5" does not end a sentence.
          bEnd = c == u'.' || c == u'!' || c == u'?';
        }
      } else {
        finishWord();
      }
    }
    if (bConvert) out[i] = n;
  }
  // The last word has no separator after it. Closing it here also hands its sentence end to the
  // next row.
  if (nChoice == 3) finishWord();
  if (!bConvert || out == text) return;
  // Characters keep their formats: each changed unit is replaced in place with its own format.
  for (long i = nFirst; i < nLast; ++i)
    if (out[i] != text[i]) ctrl.ReplaceRange(i, i + 1, std::u16string(1, out[i]), ctrl.GetCharFormatAt(i));
}

void CFormGridCore::ChangeCase(int nChoice) {
  if (!m_pDoc || nChoice < 1 || nChoice > 3) return;
  CCaptionEditCtrl& work = *m_pWork;
  if (m_editor.bActive && m_editor.nCol == COL_TEXT && m_editor.nRow == m_nCurRow) {
    const int r = m_editor.nRow;
    bool bSentence = IsSentenceStart(r);
    work.SetRtf(m_editor.value);
    const long s = std::min(m_editor.nSelStart, m_editor.nSelEnd), e = std::max(m_editor.nSelStart, m_editor.nSelEnd);
    ChangeCaseInRange(nChoice, work, s, e, bSentence, true);
    SetCellValue(r, COL_TEXT, work.GetRtf());
    ReloadEditor();
    SetEditorSelection(s, e);
    return;
  }
  const std::vector<int> rows = SelectedBodyRows();
  if (rows.empty()) return;
  // Brings a pending cell edit into the store before the rows are read from the document.
  TransferCurrentCell(true, true);
  BeginTrans("Change Case");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  if (m_pHost) {
    m_pHost->EscapePressed();  // a press from before the command does not count
    m_pHost->ProgressStart(GridStringText(172), rows.back() - rows.front() + 1);
  }
  bool bSentence = IsSentenceStart(rows.front());
  size_t next = 0;
  // Rows between the first and last selected are visited even when not selected, since their
  // sentence ends decide the next capital. With rows 2 and 4 selected, a full stop at the end of
  // row 3 capitalises row 4. The matching with next needs the rows in ascending order.
  for (int r = rows.front(); r <= rows.back(); ++r) {
    const bool bSelected = next < rows.size() && rows[next] == r;
    if (bSelected) ++next;
    std::string rtf;
    if (m_pDoc->GetRowText(r, rtf)) {
      work.SetRtf(rtf);
      ChangeCaseInRange(nChoice, work, 0, work.GetTextLengthEx(), bSentence, bSelected);
      if (bSelected) {
        std::string out = work.GetRtf();
        ToDisplayColors(out);
        SetCellValue(r, COL_TEXT, out);
      }
    }
    if (m_pHost) m_pHost->ProgressStep(r - rows.front() + 1);
    if (m_pHost && m_pHost->EscapePressed() &&
        Message("Are you sure you want to abort the operation?", ReportButtons::YesNo, ReportIcon::Question) == ReportAnswer::Yes)
      break;
  }
  // An aborted run is committed too: the rows converted so far keep their new case and form one
  // undo step.
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  if (m_pHost) m_pHost->ProgressEnd();
  ClearRowHeights();
  RefreshGrid(2);
}
