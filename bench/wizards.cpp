// The wizards without widgets on a one-hour document (1200 captions in each of the six programs): the
// first page's list of every category, and the initialisation of every option page (the KWV page scans all
// six programs).
#include <benchmark/benchmark.h>

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "formats/ui/ExportWizard.h"
#include "formats/ui/ImportWizard.h"

namespace {

// Runs the wizard logic with no user interface, timing the format lists of the first page and the
// step to a format's option page. SilentHost answers each prompt at once with a fixed value, and
// its browse and choose methods return false without touching their arguments. HourDocument is
// built once and shared; the page benchmarks read their facts from it and set up a new
// configuration and sheet on each pass.
struct SilentHost : IWizardHost {
  int MessageBox(const std::string&, const std::string&, ReportButtons, ReportIcon) override { return 6; }
  bool BrowseFile(const FileDialogRequest&, std::string&) override { return false; }
  bool BrowseFolder(const std::string&, const std::string&, std::string&) override { return false; }
  bool ChooseColor(uint32_t&) override { return false; }
  bool ChooseFont(CHARFORMATW&) override { return false; }
  int RunMyNleDialog(CMyNleDlgRules&) override { return 2; }
};

const CQuilloDoc& HourDocument() {
  static CQuilloDoc doc = [] {
    CQuilloDoc d;
    for (int p = 0; p < 6; ++p) {
      d.SetCurrentProgram(p);
      // Rows count from 1, and they are added only until the wanted one exists, so this works
      // however many rows a program starts with. Row 1 starts at frame 90 and row 1200 at 108000.
      for (int row = 1; row <= 1200; ++row) {
        while (d.GetRowCount() < row) d.AddRow();
        d.SetStartTimeText(row, CTimecode(static_cast<int64_t>(row) * 90, 1).GetText());
      }
    }
    // Filling leaves the last program current, so the first is selected again before the document
    // is shared.
    d.SetCurrentProgram(0);
    return d;
  }();
  return doc;
}

void BM_ExportFirstPageLists(benchmark::State& state) {
  // One iteration builds all six lists, so the reported time is their sum.
  for (auto _ : state)
    for (int category : {1, 2, 4, 64, 8, 127}) benchmark::DoNotOptimize(CExportTypePage::BuildList(category, -1, false));
}
BENCHMARK(BM_ExportFirstPageLists);

void BM_ImportFirstPageLists(benchmark::State& state) {
  for (auto _ : state)
    for (int kind : {1, 2, 4, 64, 8, 127}) benchmark::DoNotOptimize(BuildImportList(kind, false));
}
BENCHMARK(BM_ImportFirstPageLists);

// Next from the first page to the option page of the format: the page's initialisation on the document.
void BM_ExportOptionPageInit(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  SilentHost host;
  for (auto _ : state) {
    // The sheet is given this configuration's options and, through env, a pointer to it, so a new
    // one each pass keeps changes from carrying over. It is declared before the sheet and so
    // outlives it.
    CConfiguration cfg;
    WebCastOptions web;
    cfg.m_ExportOptions.ExportFileType = id;
    cfg.m_ExportOptions.CurGroup = 127;
    cfg.m_ExportOptions.ExportFile = "/tmp/quillo-bench-none/out";
    cfg.m_ExportOptions.ExportInputFile = "/tmp/in.mpg";
    cfg.m_ExportOptions.UseVideoOptionsFileName = 0;
    WizardEnvironment env;
    env.pConfig = &cfg;
    env.pHost = &host;
    // Gathering the facts is inside the loop and counts towards the time.
    env.doc = WizardDocFacts::FromDocument(&HourDocument());
    CExportFileSheet sheet;
    sheet.Prepare(cfg.m_ExportOptions, web, 0, env);
    benchmark::DoNotOptimize(sheet.Next());
  }
}
// Each Arg is a format id and runs as a benchmark of its own, named like "id:13".
BENCHMARK(BM_ExportOptionPageInit)->ArgName("id")->Arg(13)->Arg(14)->Arg(29)->Arg(65)->Arg(60)->Arg(16)->Arg(4)
    ->Arg(71)->Arg(76)->Arg(38)->Arg(69)->Arg(75)->Arg(51);

void BM_ImportOptionPageInit(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  SilentHost host;
  for (auto _ : state) {
    CConfiguration cfg;
    cfg.m_ImportOptions.ImportFileType = id;
    cfg.m_ImportOptions.CurGroup = 127;
    // Unlike the export paths above, this names a file that Linux systems commonly have.
    cfg.m_ImportOptions.ImportFile = "/etc/hostname";
    WizardEnvironment env;
    env.pConfig = &cfg;
    env.pHost = &host;
    env.doc = WizardDocFacts::FromDocument(&HourDocument());
    CImportFileSheet sheet;
    sheet.Prepare(cfg.m_ImportOptions, {}, false, 0, -1, env);
    benchmark::DoNotOptimize(sheet.Next());
  }
}
BENCHMARK(BM_ImportOptionPageInit)->ArgName("id")->Arg(13)->Arg(19)->Arg(4);

}  // namespace
