// Helpers of the wizard tests: a host that records messages and answers them from a script, and the
// operator's actions on a page's control model.
#pragma once

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/ui/ExportWizard.h"
#include "formats/ui/ImportWizard.h"
#include "formats/ui/WizardDialogs.h"
#include "formats/ui/WizardPage.h"
#include "ui/core/Resources.h"

struct FakeHost : IWizardHost {
  std::vector<std::string> messages;
  std::deque<int> answers;  // message box answers in order; IDYES (or IDOK) when empty
  std::function<int(CMyNleDlgRules&)> onMyNle;
  int nMyNleRuns = 0;
  int MessageBox(const std::string& text, const std::string&, ReportButtons b, ReportIcon) override {
    messages.push_back(text);
    if (!answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    return b == ReportButtons::YesNo ? IDYES : IDOK;
  }
  std::vector<FileDialogRequest> browsed;  // the file dialogs asked for, each cancelled
  bool BrowseFile(const FileDialogRequest& r, std::string&) override {
    browsed.push_back(r);
    return false;
  }
  bool BrowseFolder(const std::string&, const std::string&, std::string&) override { return false; }
  bool ChooseColor(uint32_t&) override { return false; }
  bool ChooseFont(CHARFORMATW&) override { return false; }
  int RunMyNleDialog(CMyNleDlgRules& dlg) override {
    ++nMyNleRuns;
    return onMyNle ? onMyNle(dlg) : IDCANCEL;
  }
};

// The operator's actions on a page.
inline void Type(CWizardPageRules& p, int id, const std::string& text) {
  p.Controls().SetText(id, text);
  p.OnCommand(id, CtlEvent::Changed);
  p.OnCommand(id, CtlEvent::KillFocus);
}

inline void Click(CWizardPageRules& p, int id) {
  CControlModel& c = p.Controls();
  if (c.Find(id)->kind == CtlKind::Radio)
    c.SetCheckState(id, 1);
  else if (c.Find(id)->kind == CtlKind::Check)
    c.SetCheckState(id, c.Check(id) ? 0 : 1);
  p.OnCommand(id, CtlEvent::Clicked);
}

// Chooses the list item that carries the id (its first), as the operator picks it.
inline bool Choose(CWizardPageRules& p, int listId, int data, unsigned mask = 0x0FFFFFFF) {
  CControlModel& c = p.Controls();
  for (int i = 0; i < c.GetCount(listId); ++i)
    if ((static_cast<unsigned>(c.GetItemData(listId, i)) & mask) == static_cast<unsigned>(data)) {
      c.SetCurSel(listId, i);
      p.OnCommand(listId, CtlEvent::SelChange);
      p.OnCommand(listId, CtlEvent::CloseUp);
      return true;
    }
  return false;
}

inline int ItemDataOfSel(const CWizardPageRules& p, int listId) {
  const CControlModel& c = p.Controls();
  return c.GetItemData(listId, c.GetCurSel(listId));
}

// A fresh folder under the build folder for one test.
// One folder per test process: the tests of one program run in parallel processes under ctest.
inline std::string TestFolder(const std::string& name) {
  const std::filesystem::path p =
      std::filesystem::path(QUILLO_BINARY_DIR) / "test-wizards" / (name + "." + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

inline void Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f) {
    std::fputs("x", f);
    std::fclose(f);
  }
}
