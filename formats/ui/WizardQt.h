// The Qt mirror of the wizards: a widget per control of a page's control model, laid out in its declared
// groups, rows and columns and kept in step both ways; a QWizard (classic style, no Help) whose pages are the
// sheet's pages and whose Back, Next, Finish and Cancel drive the sheet; a dialog for the small dialogs; and
// the host that shows the system's message, file, folder, colour and font dialogs.
#pragma once

#include <QDialog>
#include <QWidget>
#include <QWizard>
#include <functional>
#include <map>
#include <string>

#include "formats/ui/ExportWizard.h"
#include "formats/ui/ImportWizard.h"
#include "formats/ui/WizardDialogs.h"
#include "formats/ui/WizardPage.h"

class CWizardQt;

// The widgets of one page or dialog.
class CPageWidget : public QWidget {
public:
  CPageWidget(CWizardPageRules& rules, QWidget* pParent = nullptr);
  // Model to widgets.
  void Sync();
  QWidget* Control(int nId) const;
  CWizardPageRules& Rules() { return m_rules; }
  // Runs after every event the rules handled (the wizard updates its buttons).
  std::function<void()> m_onChanged;
  // A push button of a dialog (OK, Cancel and the others): the dialog decides.
  std::function<void(int)> m_onButton;
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
  void Build();
  void Fire(int nId, CtlEvent ev);
  CWizardPageRules& m_rules;
  std::map<int, QWidget*> m_widgets;
  std::map<int, QWidget*> m_wrapLabels;  // the wrapped text beside a check box or radio button
  bool m_bSyncing = false;
};

class CWizardQt : public QWizard {
public:
  CWizardQt(CWizardSheetRules& sheet, QWidget* pParent = nullptr);
  // The pages stop telling the wizard of changes before the widgets go (the base class deletes them after this
  // object is gone).
  ~CWizardQt() override;
  // The sheet's current page on screen, its buttons and the title bar.
  void SyncFromSheet();
  CPageWidget* PageWidget(size_t nPage) const;
  CPageWidget* CurrentPageWidget() const;
  CWizardSheetRules& Sheet() { return m_sheet; }
  // The buttons the operator sees: Back, Next, Finish.
  QAbstractButton* BackButton() const { return button(QWizard::CustomButton1); }
  QAbstractButton* NextButton() const { return button(QWizard::CustomButton2); }
  QAbstractButton* FinishButton() const { return button(QWizard::CustomButton3); }
  void OnNext();
  void OnBack();
  void OnFinish();
  int ForcedNext() const { return m_nForcedNext; }
  int IndexOf(const CWizardPageRules* p) const;

protected:
  void reject() override;
  void showEvent(QShowEvent* e) override;

private:
  bool m_bSized = false;
  CWizardSheetRules& m_sheet;
  std::vector<CPageWidget*> m_pages;
  int m_nForcedNext = -1;
};

// A small dialog over its rules.
class CDialogQt : public QDialog {
public:
  CDialogQt(CDialogRules& rules, QWidget* pParent = nullptr);
  CPageWidget* Page() const { return m_pPage; }
  int Run();

protected:
  void reject() override;

private:
  CDialogRules& m_rules;
  CPageWidget* m_pPage;
};

// The operator's side of the wizards on Qt.
class CQtWizardHost : public IWizardHost {
public:
  explicit CQtWizardHost(QWidget* pParent) : m_pParent(pParent) {}
  void SetParent(QWidget* p) { m_pParent = p; }
  int MessageBox(const std::string& strText, const std::string& strCaption, ReportButtons buttons,
                 ReportIcon icon) override;
  bool BrowseFile(const FileDialogRequest& request, std::string& strPath) override;
  bool BrowseFolder(const std::string& strTitle, const std::string& strStart, std::string& strFolder) override;
  bool ChooseColor(uint32_t& color) override;
  bool ChooseFont(CHARFORMATW& cf) override;
  int RunMyNleDialog(CMyNleDlgRules& dlg) override;

  // Tests answer the system dialogs here (file paths, folders, colours): empty means cancelled.
  static std::function<std::string(const FileDialogRequest&)> s_fileHook;

private:
  QWidget* m_pParent;
};

// "Text (*.txt)|*.txt|All Files (*.*)|*.*||" as a Qt file-dialog filter.
QString QtFilterOf(const std::string& strFilter);

// Runs a sheet in the Qt wizard modally; TRUE when it ended with Finish.
bool RunWizardModal(CWizardSheetRules& sheet, QWidget* pParent);
