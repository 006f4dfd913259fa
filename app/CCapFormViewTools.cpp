// The main view's document-wide time-code tools: Convert Time Code re-times every row from one frame rate
// and time-code mode to another.
#include "app/CCapFormView.h"

#include "app/CConvertTimecodeDlg2.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CStringTable.h"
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
  for (int id : {32910, 33217})
    OnCommand(id, [this] {
      ConvertDocumentTimeCodes([this](const CQuilloDoc* doc, ConvertTimecodeValues& v) {
        return CConvertTimecodeDlg2::EditConversion(this, doc, v);
      });
    });
}
