// quillo-probe export-formats / import-formats / wizard-route: the first page's lists of the wizards and the
// pages that follow a format.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/ui/ExportWizard.h"
#include "formats/ui/ImportWizard.h"
#include "tools/probe/Probe.h"

namespace {

// Prints what the export and import wizards would offer or show, without opening any window. The
// list commands pass their arguments to the wizards' own list builders and print each item as ID,
// greyed flag and text, separated by tabs. The route command looks up a format ID and prints the
// names of the option pages that follow, or Finish when there are none. Numbers are read with
// atoi, so text that is not a number counts as 0.
void PrintList(const std::vector<FormatListItem>& items) {
  for (const FormatListItem& i : items) std::printf("%d\t%d\t%s\n", i.nId, i.bGreyed ? 1 : 0, i.strText.c_str());
}

// Without a default case, a compiler that checks enum switches can warn when a new page has no
// name here. None leaves the switch and becomes "Finish".
const char* ExportPageName(ExportOptionPage e) {
  switch (e) {
    case ExportOptionPage::Ascii: return "CExportAsciiPage";
    case ExportOptionPage::RealPlayer: return "CExportRealPlayerPage";
    case ExportOptionPage::MediaPlayer: return "CExportMediaPlayerPage";
    case ExportOptionPage::QuickTime: return "CExportQuickTimePage";
    case ExportOptionPage::Dvd: return "CExportDvdPage";
    case ExportOptionPage::Nle: return "CExportNlePage";
    case ExportOptionPage::Dfxp: return "CExportDfxpPage";
    case ExportOptionPage::Kwv: return "CExportKwvPage";
    case ExportOptionPage::Scc: return "CExportSccPage";
    case ExportOptionPage::Page720x512: return "CExport720x512Page";
    case ExportOptionPage::SmpteTt: return "CExportSmpteTtPage";
    case ExportOptionPage::Mpeg: return "CExportMpegPage";
    case ExportOptionPage::EbuStl: return "CExportEbuStlPage";
    case ExportOptionPage::None: break;
  }
  return "Finish";
}

}  // namespace

int ProbeExportFormats(const ProbeArgs& args) {
  if (args.empty()) return ProbeUsage("export-formats CATEGORY [DEVICE] [--batch]");
  // Stays -1 when no device is given.
  int device = -1;
  bool batch = false;
  // The device and --batch may come in either order, and the last number wins: "2 --batch 5" gives
  // category 2, device 5 and batch on.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--batch") batch = true;
    else device = std::atoi(args[i].c_str());
  }
  PrintList(CExportTypePage::BuildList(std::atoi(args[0].c_str()), device, batch));
  return 0;
}

int ProbeImportFormats(const ProbeArgs& args) {
  if (args.empty()) return ProbeUsage("import-formats KIND [--batch]");
  // Here --batch counts only as the second argument.
  PrintList(BuildImportList(std::atoi(args[0].c_str()), args.size() > 1 && args[1] == "--batch"));
  return 0;
}

int ProbeWizardRoute(const ProbeArgs& args) {
  // Once this check has passed, a first argument other than "export" must be "import".
  if (args.size() != 2 || (args[0] != "export" && args[0] != "import"))
    return ProbeUsage("wizard-route export|import ID");
  const int id = std::atoi(args[1].c_str());
  if (args[0] == "export") {
    std::printf("%s\n", ExportPageName(ExportOptionPageOf(id)));
    return 0;
  }
  switch (ImportPagesOf(id)) {
    case ImportPages::Service: std::printf("CImportServiceOpts\n"); break;
    case ImportPages::TextFormatAndLineBreaking: std::printf("CImportAsciiPage CImportOptionsPage\n"); break;
    case ImportPages::Sofni: std::printf("CImportSofniOpts\n"); break;
    case ImportPages::None: std::printf("Finish\n"); break;
  }
  return 0;
}
