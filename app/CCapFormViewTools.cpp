// The main view's tools: Convert Time Code re-times every row from one frame rate and time-code mode to
// another; the letter case, Select Row, the visible columns, the paste and frame-advance options and the VTR
// seek.
#include "app/CCapFormView.h"

#include "app/CConvertTimecodeDlg2.h"
#include "app/IViewFrame.h"
#include "app/CQuilloApp.h"
#include "app/CStringTable.h"
#include "app/CTimeToolDlgs.h"
#include "app/CViewTransport.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CTimecode.h"
#include "grid/EditingDialogs.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

bool CCapFormView::ConvertDocumentTimeCodes(const ConvertTimecodeDialogFn& edit) {
  CQuilloDoc* doc = m_app.GetDocument();
  if (!doc || IsBusy() || IsLive()) return false;
  if (m_pGrid) m_pGrid->Core().TransferCurrentCell(true, false);
  // The dialog's current rate from the document's mode and video rate, the offset the document keeps.
  DocVideoSettings& video = doc->m_video;
  ConvertTimecodeValues v;
  v.nFrom = v.nTo = CConvertTimecodeRules::CurrentRateCode(doc->GetTimeCodeMode(), video.m_nVideoFrameRate);
  v.bOffset = video.m_bMovieOffsetSet;
  v.strOffset = video.m_strMovieOffset;
  if (!edit(doc, v)) return false;
  if (!v.bOffset) v.strOffset = "00:00:00:00";
  if (v.nTo == v.nFrom) return false;
  const bool bProgress = m_frame.BeginProgress(1, std::max(1, doc->GetRowCount()), 185);
  doc->ConvertTimeCodes(v.nFrom * 10 + v.nTo, v.nMethod == 0 ? 1 : 0, v.strOffset);
  video.m_bMovieOffsetSet = v.bOffset;
  video.m_strMovieOffset = v.strOffset;
  doc->SetModifiedFlag(true);
  if (bProgress) m_frame.EndProgress();
  if (m_pGrid) m_pGrid->Core().RefreshGrid(2);
  const char* done = LoadStringText(901);
  ShowMessageBox(this, done ? done : "", ReportButtons::Ok, ReportIcon::Information);
  return true;
}

void CCapFormView::BuildToolCommands() {
  // Upper/Lower Case: the device's upper-case option, then the selection's conversion.
  OnCommand(32904, [this] {
    CCaptionControl* facade = m_app.m_pCaptionControl.get();
    if (!facade || IsBusy() || IsLive() || !m_pGrid) return;
    int upper = facade->GetBlock().UpperCase;
    if (!CSetCaseDlg::Edit(this, upper)) return;
    facade->GetBlock().UpperCase = upper;
    if (CaseConversionChoice() != 0) m_pGrid->Core().ChangeCase(CaseConversionChoice());
  });
  // Select Row.
  OnCommand(32841, [this] {
    CQuilloDoc* doc = m_app.GetDocument();
    if (!doc || IsBusy() || !m_pGrid) return;
    CFormGridCore& g = m_pGrid->Core();
    unsigned row = static_cast<unsigned>(g.GetCurrentRow());
    if (!CGotoRecordDlg::Edit(this, row, static_cast<unsigned>(doc->GetRowCount()))) return;
    m_pGrid->setFocus();
    g.GotoRow(static_cast<int>(row));
  });
  // The visible columns of the grid.
  OnCommand(32784, [this] {
    if (!m_pConfiguration || !m_pGrid) return;
    int flags[29];
    for (int c = 0; c < 29; ++c) flags[c] = m_pConfiguration->m_VisibleColumns[c];
    if (!CVisibleColumnsDlg::EditColumns(this, flags, false)) return;
    for (int c = 0; c < 29; ++c) m_pConfiguration->m_VisibleColumns[c] = flags[c];
    m_pGrid->Core().ApplyVisibleColumns();
  });
  // Paste options: always break pasted text up into cells.
  OnCommand(33200, [this] {
    if (!m_pConfiguration) return;
    int flag = m_pConfiguration->m_PasteOptionAlwaysBreakup;
    if (CPasteOptionsDlg2::Edit(this, flag)) m_pConfiguration->m_PasteOptionAlwaysBreakup = flag;
  });
  // The frame-advance step.
  OnCommand(33115, [this] {
    if (!m_pConfiguration) return;
    int step = m_pConfiguration->m_FrameAdvanceStepSize;
    if (CFrameAdvStepSizeDlg::Edit(this, step)) m_pConfiguration->m_FrameAdvanceStepSize = step;
  });
  // Snap Time Codes to Shot Changes, after the operator confirms.
  OnCommand(33188, [this] {
    if (IsBusy() || !m_pGrid) return;
    if (ShowMessageBox(this, "Confirm snap time codes to shot changes.\n\nOK to continue, Cancel to abort.",
                       ReportButtons::OkCancel, ReportIcon::Warning) != IDOK)
      return;
    m_pGrid->Core().SnapTimeCodesToShotChanges();
  });
  // VTR Seek Time Code: from the current row's start, else the last seek.
  OnCommand(32916, [this] {
    CQuilloDoc* doc = m_app.GetDocument();
    CViewTransport* transport = GetTransport();
    if (!doc || !transport || !m_pGrid) return;
    CTimecode start;
    std::string text = doc->GetStartTime(m_pGrid->Core().GetCurrentRow(), start) ? start.GetText()
                                                                                  : transport->m_lastSeekTimecode;
    if (CSeekTimecodeDlg::Edit(this, text, doc->GetTimeCodeMode())) transport->SeekToTimeCode(text, true);
  });
  // Non-Linear Shrink Timecode: the anchors (remembered for the session), applied on OK.
  OnCommand(33147, [this] {
    CQuilloDoc* doc = m_app.GetDocument();
    if (!doc || IsBusy() || IsLive()) return;
    if (m_pGrid) m_pGrid->Core().TransferCurrentCell(true, false);
    static std::string s_strAnchors;
    const bool applied = CNonLinearShrinkDlg::Edit(this, s_strAnchors, [doc](const std::string& text) {
      std::string why;
      return doc->NonLinearShrink(text, &why) ? std::string() : why;
    });
    if (applied && m_pGrid) m_pGrid->Core().RefreshGrid(2);
  });
  // Sort Captions/Subtitles by Time Code, after the operator confirms. The rows move, so the grid's undo
  // steps of this program (which name rows by number) go.
  OnCommand(33181, [this] {
    CQuilloDoc* doc = m_app.GetDocument();
    if (!doc || IsBusy() || IsLive()) return;
    if (m_pGrid) m_pGrid->Core().TransferCurrentCell(true, false);
    if (ShowMessageBox(this,
                       "Sort the captions of the current program by their start time codes?\n\nRows without a "
                       "time code move with the caption before them. This cannot be undone.",
                       ReportButtons::OkCancel, ReportIcon::Question) != IDOK)
      return;
    if (!doc->SortByTimeCode()) {
      ShowMessageBox(this, "The captions are already in time-code order.", ReportButtons::Ok, ReportIcon::Information);
      return;
    }
    if (m_pGrid) {
      m_pGrid->Core().Param().ClearCurrent();
      m_pGrid->Core().RefreshGrid(2);
    }
  });
  for (int id : {32910, 33217})
    OnCommand(id, [this] {
      ConvertDocumentTimeCodes([this](const CQuilloDoc* doc, ConvertTimecodeValues& v) {
        return CConvertTimecodeDlg2::EditConversion(this, doc, v);
      });
    });
}
