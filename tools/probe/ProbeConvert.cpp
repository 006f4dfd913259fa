// quillo-probe convert IN_ID IN OUT_ID OUT [Name=Value ...]: imports IN with the reader of IN_ID and writes
// OUT with the writer of OUT_ID, through the format registry, for any id that has them (also ids batch mode
// does not take). Each Name=Value sets a setting of that name (in whatever section holds it) for the run; the
// settings file is neither read nor written. Prints nothing on success; an error prints its id and text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/CStringTable.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/ImportExportDispatch.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionStandIn.h"
#include "platform/CSettingsStore.h"
#include "platform/Reporter.h"
#include "tools/probe/Probe.h"

namespace {

class CProbeReporter final : public IReporter {
public:
  void Message(const std::string& text, ReportIcon) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  ReportAnswer Ask(const std::string&, ReportButtons, ReportAnswer a, ReportIcon) override { return a; }
  void ProgressStart(const std::string&, int) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  void Log(const std::string&) override {}
  bool IsBatchMode() const override { return true; }
  std::string StringText(int id) const override {
    const char* t = LoadStringText(id);
    return t ? t : "";
  }
};

bool ParseId(const std::string& s, int& id) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < 0 || v > 121) return false;
  id = static_cast<int>(v);
  return true;
}

// Sets every value called `name` in the store; FALSE when no section holds one.
bool SetByName(CSettingsStore& store, const std::string& name, const std::string& value) {
  bool found = false;
  for (const std::string& section : store.SectionNames()) {
    const CSettingsStore::Value* v = store.Find(section, name);
    if (!v) continue;
    found = true;
    if (v->eType == CSettingsStore::ValueType::Int)
      store.SetInt(section, name, std::strtoll(value.c_str(), nullptr, 10));
    else
      store.SetString(section, name, value);
  }
  return found;
}

int Fail(int error) {
  std::fprintf(stderr, "%s\n", FormatErrorCode(error).c_str());
  return 1;
}

}  // namespace

int ProbeConvert(const ProbeArgs& args) {
  const char* usage = "convert IN_ID IN OUT_ID OUT [Name=Value ...]";
  int inId = 0, outId = 0;
  if (args.size() < 4 || !ParseId(args[0], inId) || !ParseId(args[2], outId)) return ProbeUsage(usage);
  CConfiguration cfg;
  cfg.SetBatchMode(true);
  CSettingsStore store;
  cfg.SaveTo(store);
  for (size_t i = 4; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) return ProbeUsage(usage);
    if (!SetByName(store, args[i].substr(0, eq), args[i].substr(eq + 1))) {
      std::fprintf(stderr, "no setting %s\n", args[i].substr(0, eq).c_str());
      return 2;
    }
  }
  cfg.LoadFrom(store);
  cfg.m_ImportOptions.ImportFileType = inId;
  cfg.m_ImportOptions.ImportFile = args[1];
  cfg.m_ExportOptions.ExportFileType = outId;
  cfg.m_ExportOptions.ExportFile = args[3];

  CProbeReporter reporter;
  CCaptionControl facade;
  facade.SetReporter(&reporter);
  FormatContext ctx(reporter);
  facade.FillFormatContext(ctx);
  CMediaCaptionStandIn media;
  ctx.pMedia = &media;
  ctx.strTempFolder = cfg.GetTempFolder();
  CQuilloDoc doc;
  doc.SetReporter(&reporter);
  const IDocFormatTable& table = GetDocFormatTable();
  if (!table.FindReader(inId)) return Fail(kErrFormatNotAvailable);
  if (!table.FindWriter(outId)) return Fail(kErrFormatNotAvailable);
  int error = ImportDocumentFile(doc, &table, inId, args[1], cfg.m_ImportOptions, ctx, ImportPlacement::NewDocument);
  if (error != 0) return Fail(error);
  error = ExportDocumentFile(doc, &table, outId, args[3], cfg.m_ExportOptions, ctx);
  if (error != 0) return Fail(error);
  return 0;
}
