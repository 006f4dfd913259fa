// Every format's wizard pages as the operator meets them: for each import with option pages and each export
// with an option page, the page's title and every control's state (enabled, shown, text, check, choice),
// how the import's service page answers each service and the raw-608 switch, and what a Finish keeps in the
// settings; against tests/formats/ui/data/WizardPages.table. Run with QUILLO_REGENERATE=1 to rewrite the table
// (then review the diff).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "document/CConfiguration.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportWizard.h"
#include "formats/ui/ImportWizard.h"
#include "platform/CSettingsStore.h"
#include "tests/TestFiles.h"
#include "tests/formats/ui/WizardTestUtil.h"

namespace {

// The state of every control of a page, in layout order.
void DumpControls(std::ostringstream& s, const CWizardPageRules& p) {
  const CControlModel& c = p.Controls();
  s << "  caption \"" << p.Caption() << "\"\n";
  for (int id : c.Order()) {
    const ControlState* st = c.Find(id);
    s << "  " << id << " k" << static_cast<int>(st->kind) << (c.IsEnabled(id) ? " on" : " off")
      << (c.IsVisible(id) ? "" : " hidden") << " \"" << c.Text(id) << "\"";
    if (st->kind == CtlKind::Check || st->kind == CtlKind::Radio) s << " check " << c.Check(id);
    if (st->kind == CtlKind::Combo || st->kind == CtlKind::List)
      s << " items " << c.GetCount(id) << " sel " << c.GetCurSel(id);
    s << "\n";
  }
}

// One line of which controls are enabled, for the states the service page moves through.
std::string EnabledIds(const CWizardPageRules& p) {
  std::string out;
  for (int id : p.Controls().Order())
    if (p.Controls().IsEnabled(id)) out += " " + std::to_string(id);
  return out;
}

// The settings a Finish left: the lines of the settings file that differ from fresh settings.
void DumpSettings(std::ostringstream& s, const CConfiguration& cfg) {
  static const std::set<std::string> fresh = [] {
    CSettingsStore store;
    CConfiguration().SaveTo(store);
    std::set<std::string> lines;
    std::istringstream in(store.Serialize());
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
  }();
  CSettingsStore store;
  cfg.SaveTo(store);
  std::istringstream in(store.Serialize());
  for (std::string line; std::getline(in, line);)
    if (!fresh.count(line)) s << "  kept " << line << "\n";
}

// The table holds the test folder as "$DIR".
void Compare(std::string actual, const std::string& strFolder, const char* pszName) {
  for (size_t at = actual.find(strFolder); at != std::string::npos; at = actual.find(strFolder, at))
    actual.replace(at, strFolder.size(), "$DIR");
  const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/formats/ui/data/" + pszName;
  const std::string expected = ReadWholeFile(path);
  if (actual != expected && RegenerateGoldenFiles()) {
    WriteWholeFile(path, actual);
    std::cerr << "rewrote " << path << "\n";
  } else if (actual != expected) {
    const std::string out = ::testing::TempDir() + pszName;
    std::ofstream(out, std::ios::binary) << actual;
    FAIL() << "the wizard pages differ from " << path << "; what they give now is in " << out;
  }
}

}  // namespace

TEST(WizardPages, EveryExportOptionPageAsTheTableHoldsIt) {
  const std::string dir = TestFolder("pages-export");
  std::ostringstream s;
  std::set<int> seen;
  for (const FormatTableRow& row : ExportFormatTable()) {
    const int id = row.Id();
    const FormatDescriptor* d = FindFormat(id);
    if (!seen.insert(id).second || d->eExportPage == ExportOptionPage::None) continue;
    s << "export " << id << "\n";
    CConfiguration cfg;
    WebCastOptions web;
    FakeHost host;
    CExportFileSheet sheet;
    WizardEnvironment env;
    env.pConfig = &cfg;
    env.pHost = &host;
    sheet.Prepare(cfg.m_ExportOptions, web, 0, env);
    Click(sheet.TypePage(), 1370);
    ASSERT_TRUE(Choose(sheet.TypePage(), 1261, id)) << id;
    Type(sheet.TypePage(), 1262, dir + "/out");
    for (int page = 0; page < 3 && sheet.Next(); ++page) {
      s << " page " << sheet.CurrentIndex() << "\n";
      DumpControls(s, *sheet.Current());
    }
    s << " finish " << sheet.Finish() << "\n";
    for (const std::string& m : host.messages) s << "  message \"" << m << "\"\n";
    cfg.m_ExportOptions.WebCast = web;
    DumpSettings(s, cfg);
  }
  Compare(s.str(), dir, "WizardPages.export.table");
}

TEST(WizardPages, EveryImportOptionPageAsTheTableHoldsIt) {
  const std::string dir = TestFolder("pages-import");
  Touch(dir + "/in.txt");
  std::ostringstream s;
  std::set<int> seen;
  for (const FormatTableRow& row : ImportFormatTable()) {
    const int id = row.Id();
    if (!seen.insert(id).second || ImportPagesOf(id) == ImportPages::None) continue;
    if (ImportRowText(row).nFlags & FORMAT_ROW_NEVER_LISTED) continue;
    s << "import " << id << "\n";
    CConfiguration cfg;
    cfg.m_ImportOptions.Import3FrameCompensation = 1;
    FakeHost host;
    CImportFileSheet sheet;
    WizardEnvironment env;
    env.pConfig = &cfg;
    env.pHost = &host;
    sheet.Prepare(cfg.m_ImportOptions, {}, false, 0, -1, env);
    Click(sheet.TypePage(), 1370);
    ASSERT_TRUE(Choose(sheet.TypePage(), 1261, id)) << id;
    Type(sheet.TypePage(), 1262, dir + "/in.txt");
    for (int page = 0; page < 3 && sheet.Next(); ++page) {
      s << " page " << sheet.CurrentIndex() << "\n";
      DumpControls(s, *sheet.Current());
    }
    CWizardPageRules& p = *sheet.Current();
    if (&p == &sheet.ServicePage()) {
      // Each service, then the raw 608 switch, as the operator clicks them.
      for (int radio : p.Controls().RadioGroup(1613)) {
        if (!p.Controls().IsEnabled(radio)) continue;
        Click(p, radio);
        s << "  service " << radio << ":" << EnabledIds(p) << "\n";
      }
      Click(p, 1613);
      Click(p, 1844);
      s << "  no raw 608:" << EnabledIds(p) << "\n";
      Click(p, 1844);
    }
    s << " finish " << sheet.Finish() << "\n";
    for (const std::string& m : host.messages) s << "  message \"" << m << "\"\n";
    CConfiguration kept;
    sheet.CopyBack(kept.m_ImportOptions);
    DumpSettings(s, kept);
  }
  Compare(s.str(), dir, "WizardPages.import.table");
}
