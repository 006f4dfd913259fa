// The wizard pages and sheet without widgets.
#include "formats/ui/WizardPage.h"

#include <algorithm>

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"

// Takes the facts of the open document for a wizard run, then moves through the pages of a sheet
// in order. Start() hands the environment to every page and activates the first; Next() and Back()
// ask the current page for consent before they activate its neighbour. A page builds its controls
// once, loads its fields on first activation and then posts its buttons to the sheet. The sheet
// stores plain pointers to its pages, and the pages point back to it and its environment, so all
// must live through the run.
WizardDocFacts WizardDocFacts::FromDocument(const CQuilloDoc* pDoc) {
  WizardDocFacts f;
  if (!pDoc) return f;
  f.bHasDocument = true;
  f.pDoc = pDoc;
  f.nTimeCodeMode = pDoc->GetTimeCodeMode();
  pDoc->GetVideoEndTimeCode(f.strVideoEndTimeCode);
  f.nVideoFrameRate = pDoc->GetVideoFrameRate();
  f.nVideoTimeCodeMode = pDoc->m_video.m_nVideoTimeCodeMode;
  f.bHasVideoStart = pDoc->m_video.m_bMovieOffsetSet;
  // Without a set offset the start stays at the default "00:00:00:00".
  if (f.bHasVideoStart) f.strVideoStartTimeCode = pDoc->m_video.m_strMovieOffset;
  f.strVideoFileName = Utf16ToUtf8(pDoc->m_video.m_strMoviePath);
  f.strPathName = pDoc->GetPathName();
  f.strTitle = Utf16ToUtf8(pDoc->GetTitle());
  return f;
}

int WizardDocFacts::RowCount(int nProgram) const { return pDoc ? pDoc->GetRowCount(nProgram) : 0; }

// On false, strText is left as it was.
bool WizardDocFacts::StartTime(int nRow, std::string& strText, int nProgram) const {
  if (!pDoc) return false;
  CTimecode tc;
  if (!pDoc->GetStartTime(nRow, tc, nProgram)) return false;
  strText = tc.GetText();
  return true;
}

// A missing document or unreadable row counts as empty, and so does rich text that holds
// formatting but no text.
bool WizardDocFacts::RowTextEmpty(int nRow, int nProgram) const {
  if (!pDoc) return true;
  std::string rtf;
  if (!pDoc->GetRowText(nRow, rtf, nProgram)) return true;
  return rtf.empty() || pDoc->IsRichTextEmpty(rtf);
}

// Kept out of the constructor because the virtual BuildControls() could not reach the derived page
// from there.
void CWizardPageRules::Create() {
  if (m_bCreated) return;
  BuildControls();
  m_bCreated = true;
}

void CWizardPageRules::Activate() {
  Create();
  if (!m_bInitialised) {
    m_bInitialised = true;
    // Loading comes before OnInitDialog(), so that a page can enable or hide controls by the
    // values they show.
    UpdateData(false);
    OnInitDialog();
  }
  OnSetActive();
}

bool CWizardPageRules::UpdateData(bool bSaveAndValidate) {
  CDataExchange dx(m_ctl, bSaveAndValidate);
  DoDataExchange(dx);
  if (dx.Failed()) {
    if (!dx.FailMessage().empty()) Message(dx.FailMessage(), ReportIcon::Warning);
    m_ctl.FocusControl(dx.FailedControl());
    return false;
  }
  return true;
}

int CWizardPageRules::Message(const std::string& strText, ReportIcon icon, ReportButtons buttons,
                              const std::string& strCaption) const {
  IWizardHost* h = Host();
  // Without a host nobody can answer: a yes/no question counts as No, any other box as OK.
  if (!h) return buttons == ReportButtons::YesNo || buttons == ReportButtons::YesNoCancel ? IDNO : IDOK;
  return h->MessageBox(strText, strCaption, buttons, icon);
}

void CWizardPageRules::SetWizardButtons(unsigned nFlags) {
  // A dialog opened on its own has no sheet, so posting buttons does nothing there.
  if (m_pSheet) m_pSheet->SetButtons(nFlags);
}

void CWizardSheetRules::AddPage(CWizardPageRules* p) {
  m_all.push_back(p);
  m_pages.push_back(p);
  p->SetSheet(this);
}

void CWizardSheetRules::RemovePage(CWizardPageRules* p) {
  auto it = std::find(m_pages.begin(), m_pages.end(), p);
  if (it == m_pages.end()) return;
  const size_t i = static_cast<size_t>(it - m_pages.begin());
  m_pages.erase(it);
  // Keeps the same page current when an earlier one goes: in A, B, C with C current (2), removing
  // A makes the index 1, still C.
  if (i < m_nCurrent) --m_nCurrent;
  p->Destroy();
}

// Appends at the end, whatever place the page had before; a page already in the sheet isn't added
// twice. The page must have gone through AddPage(), which gives it its sheet and lets Start()
// reach it.
void CWizardSheetRules::InsertPage(CWizardPageRules* p) {
  if (!Contains(p)) m_pages.push_back(p);
}

bool CWizardSheetRules::Contains(const CWizardPageRules* p) const {
  return std::find(m_pages.begin(), m_pages.end(), p) != m_pages.end();
}

void CWizardSheetRules::Start(const WizardEnvironment& env) {
  m_env = env;
  // Covers pages outside the sheet too, so one inserted later already has its controls and
  // environment.
  for (CWizardPageRules* p : m_all) {
    p->SetEnvironment(&m_env);
    p->Create();
  }
  m_nCurrent = 0;
  m_bFinished = m_bCancelled = false;
  if (CWizardPageRules* p = Current()) p->Activate();
}

bool CWizardSheetRules::Next() {
  CWizardPageRules* p = Current();
  if (!p || !p->OnWizardNext()) return false;
  // The page may have changed the pages that follow it.
  const auto it = std::find(m_pages.begin(), m_pages.end(), p);
  // The position is looked up after OnWizardNext(): if A in A, B, C removes B and inserts D, the
  // sheet is A, C, D and C comes next. A page that removed itself is not found, and the move
  // fails.
  const size_t i = static_cast<size_t>(it - m_pages.begin());
  if (i + 1 >= m_pages.size()) return false;
  m_nCurrent = i + 1;
  m_pages[m_nCurrent]->Activate();
  return true;
}

bool CWizardSheetRules::Back() {
  CWizardPageRules* p = Current();
  if (!p || m_nCurrent == 0) return false;
  if (!p->OnWizardBack()) return false;
  --m_nCurrent;
  m_pages[m_nCurrent]->Activate();
  return true;
}

// Asks only the current page; a refusal leaves the sheet unfinished and on that page.
bool CWizardSheetRules::Finish() {
  CWizardPageRules* p = Current();
  if (!p || !p->OnWizardFinish()) return false;
  m_bFinished = true;
  return true;
}
