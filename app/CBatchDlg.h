// The batch conversion dialog "Quillora Batch" (template 294) over its rules (app/CBatchDlgRules): the two
// file lists take dropped files, the types are chosen through the import and export wizards, and Run
// converts one item per turn of the event loop, so painting and "Abort" stay alive during the run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CBatchDlgRules.h"
#include "ui/core/CCmdTarget.h"
#include "ui/core/CMessageQueue.h"
#include "ui/qt/CDialog.h"

class CListBoxWithDrop;

class CBatchDlg : public CDialog {
public:
  // Chooses a type through a wizard (export FALSE: the import wizard); TRUE when the wizard finished and
  // left its choice in the settings.
  using TypeChooser = std::function<bool(bool bExport)>;
  // Opens a multiple-selection file dialog; the chosen paths (empty when cancelled).
  using FileChooser = std::function<std::vector<std::string>(const std::string& strTitle, const std::string& strFilter)>;
  using FolderChooser = std::function<bool(const std::string& strStart, std::string& strFolder)>;

  CBatchDlg(CQuilloDoc* pDoc, CConfiguration& config, BatchItemRunner runner, QWidget* pParent = nullptr);
  ~CBatchDlg() override;

  CBatchDlgRules& Rules() { return m_rules; }
  void SetTypeChooser(TypeChooser f) { m_chooseType = std::move(f); }
  void SetFileChooser(FileChooser f) { m_chooseFiles = std::move(f); }
  void SetFolderChooser(FolderChooser f) { m_chooseFolder = std::move(f); }

  CListBoxWithDrop* ImportList() const { return m_pImportList; }
  CListBoxWithDrop* VideoList() const { return m_pVideoList; }
  // The rules to the controls: names, lists, groups, Run and Abort.
  void ShowState();
  // One item of the run, then the next turn is queued; the run ends after the last item, an error or Abort.
  void RunStep();
  // Called when the run ended (tests wait for it).
  std::function<void()> m_onRunEnded;

protected:
  void OnInitDialog() override;
  void OnCommand(int nID) override;
  void OnCancel() override;
  void closeEvent(QCloseEvent* e) override;

private:
  void ReadControls();
  void ReadLists();
  void EnterRunning(bool bRunning);

  CBatchDlgRules m_rules;
  BatchItemRunner m_runner;
  TypeChooser m_chooseType;
  FileChooser m_chooseFiles;
  FolderChooser m_chooseFolder;
  CListBoxWithDrop* m_pImportList = nullptr;
  CListBoxWithDrop* m_pVideoList = nullptr;
  CCmdTarget m_target;
  CMessageQueue::HWND m_hWnd = 0;
  bool m_bAsking = false;
};

// The "Batch..." command: the dialog modally on the document and the settings, each item through the
// application's batch job; `bActive` is set while it is open (the wizards then only choose a format).
void RunBatchDialog(CQuilloDoc* pDoc, CConfiguration& config, int& bActive, BatchItemRunner runner,
                    const CBatchDlg::TypeChooser& chooseType, QWidget* pParent);
