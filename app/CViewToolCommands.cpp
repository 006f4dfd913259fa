// The main view's tools (see CViewToolCommands.h).
#include "app/CViewToolCommands.h"

#include <algorithm>

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "app/CConvertTimecodeDlg2.h"
#include "app/IViewFrame.h"
#include "app/CStringTable.h"
#include "app/CTimeToolDlgs.h"
#include "app/CViewTransport.h"
#include "ui/core/CommandIds.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CTimecode.h"
#include "grid/EditingDialogs.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

// Can be null, so the actions that read or write settings test it first.
CConfiguration* CViewToolCommands::Config() const { return m_host.Config(); }

CFormGrid* CViewToolCommands::Grid() const { return m_host.GetGrid(); }

// Runs in a fixed order: commit the current cell, let `edit` change a copy of the values, convert
// the rows, then store the offset. False means that no row was converted: no document, a busy or
// live view, a cancelled dialog or equal rates.
bool CViewToolCommands::ConvertDocumentTimeCodes(const ConvertTimecodeDialogFn& edit) {
  CQuilloDoc* doc = m_host.Document();
  if (!doc || m_host.IsBusy() || m_host.IsLive()) return false;
  // The current cell is transferred before the rows are read, so text still being edited is not
  // left out of the conversion.
  if (Grid()) Grid()->Core().TransferCurrentCell(true, false);
  // The dialog's current rate from the document's mode and video rate, the offset the document keeps.
  DocVideoSettings& video = doc->m_video;
  ConvertTimecodeValues v;
  // Both rates start equal, so a dialog confirmed without choosing another rate ends at the
  // comparison below with nothing converted.
  v.nFrom = v.nTo = CConvertTimecodeRules::CurrentRateCode(doc->GetTimeCodeMode(), video.m_nVideoFrameRate);
  v.bOffset = video.m_bMovieOffsetSet;
  v.strOffset = video.m_strMovieOffset;
  if (!edit(doc, v)) return false;
  // Without an offset the zero text replaces whatever the dialog left there, both for the
  // conversion and for the document.
  if (!v.bOffset) v.strOffset = "00:00:00:00";
  if (v.nTo == v.nFrom) return false;
  // The lower bound of 1 keeps the progress range from being empty for a document without rows.
  // The result is kept so that EndProgress is called only for a progress that really began.
  const bool bProgress = m_frame.BeginProgress(1, std::max(1, doc->GetRowCount()), 185);
  // The two rate codes travel as one number, the source in the tens and the target in the units:
  // from 2 to 5 gives 25. Method 0 is passed as 1 and any other method as 0.
  doc->ConvertTimeCodes(v.nFrom * 10 + v.nTo, v.nMethod == 0 ? 1 : 0, v.strOffset);
  video.m_bMovieOffsetSet = v.bOffset;
  video.m_strMovieOffset = v.strOffset;
  doc->SetModifiedFlag(true);
  if (bProgress) m_frame.EndProgress();
  if (Grid()) Grid()->Core().RefreshGrid(2);
  const char* done = LoadStringText(901);
  ShowMessageBox(m_host.ViewWidget(), done ? done : "", ReportButtons::Ok, ReportIcon::Information);
  return true;
}

void CViewToolCommands::BuildCommands() { RegisterViewCommands(m_host, Commands()); }

// The actions capture this object, so the rows must not be run after it is gone. Many actions test
// the document, the grid and the busy or live state again, so running one without its update rule
// having been asked still does nothing in the wrong state.
ViewCommandTable CViewToolCommands::Commands() {
  using R = ViewRule;
  ViewCommandTable rows = {
      // Upper/Lower Case: the device's upper-case option, then the selection's conversion.
      {ID_UPPER_LOWER_CASE, R::kNotBusyNotLive, [this] {
        CCaptionControl* facade = m_host.CaptionDevice();
        if (!facade || m_host.IsBusy() || m_host.IsLive() || !Grid()) return;
        // The dialog edits a copy, so a cancel leaves the device's option alone. The grid's
        // conversion is a second, separate step, skipped when the choice is 0.
        int upper = facade->GetBlock().UpperCase;
        if (!CSetCaseDlg::Edit(m_host.ViewWidget(), upper)) return;
        facade->GetBlock().UpperCase = upper;
        if (CaseConversionChoice() != 0) Grid()->Core().ChangeCase(CaseConversionChoice());
      }},
      // Select Row.
      {ID_SELECT_ROW, R::kNotBusyNotLive, [this] {
        CQuilloDoc* doc = m_host.Document();
        if (!doc || m_host.IsBusy() || !Grid()) return;
        CFormGridCore& g = Grid()->Core();
        unsigned row = static_cast<unsigned>(g.GetCurrentRow());
        if (!CGotoRecordDlg::Edit(m_host.ViewWidget(), row, static_cast<unsigned>(doc->GetRowCount()))) return;
        // The focus goes back to the grid before the jump, so that typing continues there after
        // the dialog.
        Grid()->setFocus();
        g.GotoRow(static_cast<int>(row));
      }},
      // The visible columns of the grid.
      {ID_VISIBLE_COLUMNS, R::kNone, [this] {
        if (!Config() || !Grid()) return;
        // The flags are edited in a local copy and written back on OK. The size 29 stands in the
        // array and in both loops, and has to fit m_VisibleColumns; change them together.
        int flags[29];
        for (int c = 0; c < 29; ++c) flags[c] = Config()->m_VisibleColumns[c];
        if (!CVisibleColumnsDlg::EditColumns(m_host.ViewWidget(), flags, false)) return;
        for (int c = 0; c < 29; ++c) Config()->m_VisibleColumns[c] = flags[c];
        Grid()->Core().ApplyVisibleColumns();
      }},
      // Paste options: always break pasted text up into cells.
      {ID_PASTE_OPTIONS, R::kNone, [this] {
        if (!Config()) return;
        int flag = Config()->m_PasteOptionAlwaysBreakup;
        if (CPasteOptionsDlg2::Edit(m_host.ViewWidget(), flag)) Config()->m_PasteOptionAlwaysBreakup = flag;
      }},
      // The frame-advance step.
      {ID_VTR_SET_FRAME_ADVANCE_STEP_SIZE, R::kNone, [this] {
        if (!Config()) return;
        int step = Config()->m_FrameAdvanceStepSize;
        if (CFrameAdvStepSizeDlg::Edit(m_host.ViewWidget(), step)) Config()->m_FrameAdvanceStepSize = step;
      }},
      // Snap Time Codes to Shot Changes, after the operator confirms.
      {ID_SNAP_TIME_CODES_TO_SHOT_CHANGES, R::kNone, [this] {
        // The row carries no rule of its own: the item's enabling comes from
        // CViewTranscriptTyping, which registers an update rule for this id without an action. The
        // busy test here therefore guards the action itself.
        if (m_host.IsBusy() || !Grid()) return;
        if (ShowMessageBox(m_host.ViewWidget(), "Confirm snap time codes to shot changes.\n\nOK to continue, Cancel to abort.",
                           ReportButtons::OkCancel, ReportIcon::Warning) != IDOK)
          return;
        Grid()->Core().SnapTimeCodesToShotChanges();
      }},
      // VTR Seek Time Code: from the current row's start, else the last seek.
      {ID_VTR_SEEK_TIME_CODE, R::kNone, [this] {
        CQuilloDoc* doc = m_host.Document();
        CViewTransport* transport = m_host.GetTransport();
        if (!doc || !transport || !Grid()) return;
        CTimecode start;
        // GetStartTime fails for a row without a start time, and the text of the last seek is then
        // offered instead.
        std::string text = doc->GetStartTime(Grid()->Core().GetCurrentRow(), start) ? start.GetText()
                                                                                      : transport->m_lastSeekTimecode;
        if (CSeekTimecodeDlg::Edit(m_host.ViewWidget(), text, doc->GetTimeCodeMode())) transport->SeekToTimeCode(text, true);
      }},
      // Non-Linear Shrink Timecode: the anchors (remembered while the view lives), applied on OK.
      {ID_NON_LINEAR_SHRINK_TIMECODE, R::kNotBusyNotLive, [this] {
        CQuilloDoc* doc = m_host.Document();
        if (!doc || m_host.IsBusy() || m_host.IsLive()) return;
        if (Grid()) Grid()->Core().TransferCurrentCell(true, false);
        // The callback answers with an empty string for success and with the reason for a failure,
        // so an empty result must not be used to report an error.
        const bool applied = CNonLinearShrinkDlg::Edit(m_host.ViewWidget(), m_strAnchors, [doc](const std::string& text) {
          std::string why;
          return doc->NonLinearShrink(text, &why) ? std::string() : why;
        });
        // The grid is refreshed only after the anchors were applied; a cancel leaves the rows as
        // they are.
        if (applied && Grid()) Grid()->Core().RefreshGrid(2);
      }},
      // Sort Captions/Subtitles by Time Code, after the operator confirms. The rows move, so the grid's undo
      // steps of this program (which name rows by number) go.
      {ID_SORT_BY_TIME_CODE, R::kNotBusyNotLive, [this] {
        CQuilloDoc* doc = m_host.Document();
        if (!doc || m_host.IsBusy() || m_host.IsLive()) return;
        if (Grid()) Grid()->Core().TransferCurrentCell(true, false);
        if (ShowMessageBox(m_host.ViewWidget(),
                           "Sort the captions of the current program by their start time codes?\n\nRows without a "
                           "time code move with the caption before them. This cannot be undone.",
                           ReportButtons::OkCancel, ReportIcon::Question) != IDOK)
          return;
        // False means the rows were in order already. Nothing moved, so the undo steps stay valid
        // and the function leaves before they are cleared.
        if (!doc->SortByTimeCode()) {
          ShowMessageBox(m_host.ViewWidget(), "The captions are already in time-code order.", ReportButtons::Ok, ReportIcon::Information);
          return;
        }
        if (Grid()) {
          Grid()->Core().Param().ClearCurrent();
          Grid()->Core().RefreshGrid(2);
        }
      }},
  };
  // Convert Time Code, from the Time Code menu and the tool menu.
  auto convert = [this] {
    ConvertDocumentTimeCodes([this](const CQuilloDoc* doc, ConvertTimecodeValues& v) {
      return CConvertTimecodeDlg2::EditConversion(m_host.ViewWidget(), doc, v);
    });
  };
  // Both ids get a copy of the same action, so the two menus cannot drift apart. The result of the
  // conversion is ignored, since ConvertDocumentTimeCodes shows its own message.
  for (int id : {ID_CONVERT_TIME_CODE, ID_CONVERT_TIME_CODE_2}) rows.push_back({id, R::kNotBusyNotLive, convert});
  return rows;
}
