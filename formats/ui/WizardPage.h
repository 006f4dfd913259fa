// The rules of the import and export wizards without widgets: a page is a plain class that declares its
// controls on a control model, loads and saves the option records through data exchange, enables its controls
// and posts its wizard buttons; the sheet keeps the pages in their order and moves between them. The
// operator's side (message boxes, file, folder, colour and font dialogs, the custom NLE dialog) goes through
// IWizardHost, which the Qt mirror shows and tests answer. formats/ui/WizardQt.h mirrors both on QWizard.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/RichTextFormat.h"
#include "platform/Reporter.h"
#include "ui/core/CControlModel.h"

class CConfiguration;
class CQuilloDoc;
class CWizardSheetRules;
class CMyNleDlgRules;

// Wizard buttons a page posts (the sheet shows Back, then Next or Finish).
enum WizardButtonFlags : unsigned {
  WIZB_BACK = 1,
  WIZB_NEXT = 2,
  WIZB_FINISH = 4,
};

// Events of a control that a page's rules react to.
enum class CtlEvent { Clicked, Changed, SelChange, KillFocus, CloseUp, DoubleClicked };

// The system's common dialogs as the wizards ask for them.
struct FileDialogRequest {
  std::string strFilter;     // "Text (*.txt)|*.txt|All Files (*.*)|*.*||"
  std::string strFileName;   // the initial name or pattern
  std::string strTitle;
  std::string strFolder;     // initial folder, empty for none
  bool bSave = false;
};

class IWizardHost {
public:
  virtual ~IWizardHost() = default;
  // A message box; returns the button id pressed (IDOK, IDYES, IDNO ...).
  virtual int MessageBox(const std::string& strText, const std::string& strCaption, ReportButtons buttons,
                         ReportIcon icon) = 0;
  virtual bool BrowseFile(const FileDialogRequest& request, std::string& strPath) = 0;
  virtual bool BrowseFolder(const std::string& strTitle, const std::string& strStart, std::string& strFolder) = 0;
  virtual bool ChooseColor(uint32_t& color) = 0;
  // The font dialog (TrueType fonts, effects): the record in, the choice out.
  virtual bool ChooseFont(CHARFORMATW& cf) = 0;
  // The custom NLE settings dialog, modal: IDOK or IDCANCEL.
  virtual int RunMyNleDialog(CMyNleDlgRules& dlg) = 0;
};

// What the pages read of the open document: its video facts and rows. Filled from the document when a
// wizard starts; tests set the facts directly.
struct WizardDocFacts {
  bool bHasDocument = false;
  int nTimeCodeMode = 1;
  std::string strVideoEndTimeCode;  // empty: no video loaded
  int nVideoFrameRate = 1;
  int nVideoTimeCodeMode = 1;
  bool bHasVideoStart = false;
  std::string strVideoStartTimeCode = "00:00:00:00";
  std::string strVideoFileName;
  std::string strPathName;
  std::string strTitle;
  const CQuilloDoc* pDoc = nullptr;  // the rows, read through the document (null: no rows)

  static WizardDocFacts FromDocument(const CQuilloDoc* pDoc);
  bool HasVideo() const { return !strVideoEndTimeCode.empty(); }
  // The document's rows of a program (-1 the current one).
  int RowCount(int nProgram = -1) const;
  bool StartTime(int nRow, std::string& strText, int nProgram = -1) const;
  bool RowTextEmpty(int nRow, int nProgram = -1) const;
};

// Everything a wizard run needs besides its option record.
struct WizardEnvironment {
  CConfiguration* pConfig = nullptr;  // settings: default folders, custom NLE values, program folder
  WizardDocFacts doc;
  int nDeviceType = -1;          // the caption device type, -1 without a device facade
  bool bBatchDialog = false;     // the batch dialog is open: the wizards only choose a format
  IWizardHost* pHost = nullptr;
};

class CWizardPageRules {
public:
  CWizardPageRules(int nTemplate, std::string strCaption) : m_nTemplate(nTemplate), m_strCaption(std::move(strCaption)) {}
  virtual ~CWizardPageRules() = default;
  CWizardPageRules(const CWizardPageRules&) = delete;
  CWizardPageRules& operator=(const CWizardPageRules&) = delete;

  int Template() const { return m_nTemplate; }
  // The caption the wizard's title bar shows while the page is current.
  const std::string& Caption() const { return m_strCaption; }
  CControlModel& Controls() { return m_ctl; }
  const CControlModel& Controls() const { return m_ctl; }

  // Declares the controls once (the layout the mirror builds).
  void Create();
  bool IsCreated() const { return m_bCreated; }
  // The page's window is gone (removed from the sheet): the next activation initialises it again.
  void Destroy() { m_bInitialised = false; }
  bool IsInitialised() const { return m_bInitialised; }
  // The sheet's activation: the dialog initialisation the first time, then set-active.
  void Activate();

  // The property-page operations; TRUE lets the wizard go on.
  virtual bool OnWizardNext() { return true; }
  virtual bool OnWizardBack() { return true; }
  virtual bool OnWizardFinish() { return true; }
  virtual void OnCommand(int nId, CtlEvent ev) {}

  // The data exchange with the controls; a failed saving shows its message and focuses the control.
  bool UpdateData(bool bSaveAndValidate);

  void SetSheet(CWizardSheetRules* p) { m_pSheet = p; }
  void SetEnvironment(const WizardEnvironment* p) { m_pEnv = p; }
  const WizardEnvironment& Env() const { return *m_pEnv; }
  IWizardHost* Host() const { return m_pEnv ? m_pEnv->pHost : nullptr; }
  int Message(const std::string& strText, ReportIcon icon, ReportButtons buttons = ReportButtons::Ok,
              const std::string& strCaption = "Quillora") const;

protected:
  virtual void BuildControls() = 0;
  virtual void DoDataExchange(CDataExchange& dx) {}
  virtual void OnInitDialog() {}
  // Default: Back and Finish.
  virtual void OnSetActive() { SetWizardButtons(WIZB_BACK | WIZB_FINISH); }
  void SetWizardButtons(unsigned nFlags);
  void SetCaption(const std::string& s) { m_strCaption = s; }
  CWizardSheetRules* Sheet() const { return m_pSheet; }

  CControlModel m_ctl;

private:
  int m_nTemplate;
  std::string m_strCaption;
  bool m_bCreated = false;
  bool m_bInitialised = false;
  CWizardSheetRules* m_pSheet = nullptr;
  const WizardEnvironment* m_pEnv = nullptr;
};

// The sheet: every page in member order, the pages now in the sheet, the current one and the buttons.
class CWizardSheetRules {
public:
  virtual ~CWizardSheetRules() = default;

  void AddPage(CWizardPageRules* p);           // building the sheet: every page, in order
  const std::vector<CWizardPageRules*>& AllPages() const { return m_all; }
  // The pages in the sheet now, first to last.
  const std::vector<CWizardPageRules*>& Pages() const { return m_pages; }
  void RemovePage(CWizardPageRules* p);        // its window goes: a later activation initialises it again
  void InsertPage(CWizardPageRules* p);        // appended to the sheet
  bool Contains(const CWizardPageRules* p) const;

  // The run.
  void Start(const WizardEnvironment& env);
  CWizardPageRules* Current() const { return m_nCurrent < m_pages.size() ? m_pages[m_nCurrent] : nullptr; }
  size_t CurrentIndex() const { return m_nCurrent; }
  bool Next();
  bool Back();
  bool Finish();
  void Cancel() { m_bCancelled = true; }
  bool IsFinished() const { return m_bFinished; }
  bool IsCancelled() const { return m_bCancelled; }

  unsigned Buttons() const { return m_nButtons; }
  void SetButtons(unsigned n) { m_nButtons = n; }
  const WizardEnvironment& Env() const { return m_env; }

private:
  std::vector<CWizardPageRules*> m_all;
  std::vector<CWizardPageRules*> m_pages;
  size_t m_nCurrent = 0;
  unsigned m_nButtons = 0;
  bool m_bFinished = false, m_bCancelled = false;
  WizardEnvironment m_env;
};
