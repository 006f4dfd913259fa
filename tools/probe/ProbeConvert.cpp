// quillo-probe convert IN_ID IN OUT_ID OUT [Name=Value ...]: imports IN with the reader of IN_ID and writes
// OUT with the writer of OUT_ID, through the format registry, for any id that has them (also ids batch mode
// does not take). Each Name=Value sets a setting of that name (in whatever section holds it) for the run, or
// a field of the web-cast record that no setting holds (FirstSubtitleOffset, Title, MaxRollUpLines ...) or
// the export frame rate (ExportFrameRate), the import service (ImportService: 50 for teletext), or the answer
// of the AFD dialog (Afd=BYTE or Afd=preserve, AfdLine=10 or 11, AfdBothFields=0 or 1); the
// settings file is neither read nor written. Prints nothing on success; an error prints its id and text.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/CStringTable.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportExportDispatch.h"
#include "formats/FormatRegistry.h"
#include "formats/timedtext/CZipQueue.h"
#include "live/AppTekXmlImporter.h"
#include "media/CMediaCaptionLayer.h"
#include "platform/CSettingsStore.h"
#include "platform/Reporter.h"
#include "tools/probe/Probe.h"
#include "video/export/CImageSubtitleExport.h"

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

// The AFD dialog's answer for a run (Afd=BYTE, or Afd=preserve for the source's own; AfdLine=11;
// AfdBothFields=1), as the interactive route gives it to the video exports; the other dialogs keep their
// proposals.
class CProbeDialogs final : public IFormatDialogs {
public:
  bool ChooseTimeCodeMode(TimeCodeModeChoice&) override { return true; }
  void ChooseAfd(AfdChoice& choice) override {
    choice.bPreserve = m_bPreserve && choice.bSourceHasAfd;
    choice.bInsert = !m_bPreserve || choice.bSourceHasAfd;
    choice.nByte = choice.bPreserve ? choice.nSourceByte : static_cast<uint8_t>(m_nByte);
    choice.bLine11 = m_bLine11;
    choice.bBothFields = m_bBothFields;
  }
  bool m_bAsked = false;  // an Afd setting was given
  bool m_bPreserve = false, m_bLine11 = false, m_bBothFields = false;
  int m_nByte = 0;
};

bool ParseId(const std::string& s, int& id) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < 0 || v > LastFormatId()) return false;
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

// The fields of the web-cast record that the settings do not hold, set for the run by name.
bool SetWebCastField(WebCastOptions& w, const std::string& name, const std::string& value) {
  const int n = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
  struct IntField {
    const char* name;
    int WebCastOptions::*field;
  };
  static const IntField kInts[] = {
      {"RealCaptionAreaHeight", &WebCastOptions::RealCaptionAreaHeight},
      {"CaptionAreaHeight", &WebCastOptions::CaptionAreaHeight},
      {"CaptionAreaWidth", &WebCastOptions::CaptionAreaWidth},
      {"TitleEnable", &WebCastOptions::TitleEnable},
      {"AuthorEnable", &WebCastOptions::AuthorEnable},
      {"MaxRollUpLines", &WebCastOptions::MaxRollUpLines},
  };
  for (const IntField& f : kInts)
    if (name == f.name) return (w.*f.field = n), true;
  struct TextField {
    const char* name;
    std::string WebCastOptions::*field;
  };
  static const TextField kTexts[] = {
      {"FirstSubtitleOffset", &WebCastOptions::FirstSubtitleOffset},
      {"SmiUrl", &WebCastOptions::SmiUrl},
      {"Title", &WebCastOptions::Title},
      {"Author", &WebCastOptions::Author},
  };
  for (const TextField& f : kTexts)
    if (name == f.name) return (w.*f.field = value), true;
  return false;
}

// Applies the Name=Value settings of args[first..] to a configuration in batch mode; 0, or the probe's
// exit code for a bad argument.
int LoadSettings(const ProbeArgs& args, size_t first, CConfiguration& cfg, const char* usage,
                 CProbeDialogs* pDialogs = nullptr) {
  cfg.SetBatchMode(true);
  CSettingsStore store;
  cfg.SaveTo(store);
  std::vector<std::pair<std::string, std::string>> fields;
  for (size_t i = first; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) return ProbeUsage(usage);
    if (!SetByName(store, args[i].substr(0, eq), args[i].substr(eq + 1)))
      fields.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
  }
  cfg.LoadFrom(store);
  for (const auto& [name, value] : fields) {
    if (name == "ExportInputFile") {  // the video that MPEG and media exports copy
      cfg.m_ExportOptions.ExportInputFile = value;
      continue;
    }
    if (name == "ImportService") {  // 0-3 CC1-CC4, 4-9 708 services 1-6, 50 teletext (not a stored setting)
      cfg.m_ImportOptions.ImportService = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
      continue;
    }
    if (pDialogs && (name == "Afd" || name == "AfdLine" || name == "AfdBothFields")) {
      const int n = static_cast<int>(std::strtol(value.c_str(), nullptr, 0));
      if (name == "Afd") {
        pDialogs->m_bAsked = true;
        pDialogs->m_bPreserve = value == "preserve";
        if (!pDialogs->m_bPreserve && (n < 0 || n > 255)) return ProbeUsage(usage);
        pDialogs->m_nByte = n;
      } else if (name == "AfdLine") {
        pDialogs->m_bLine11 = n == 11;
      } else {
        pDialogs->m_bBothFields = n != 0;
      }
      continue;
    }
    if (name == "ExportFrameRate") {
      cfg.m_ExportOptions.ExportFrameRate = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
      continue;
    }
    if (!SetWebCastField(cfg.m_ExportOptions.WebCast, name, value)) {
      std::fprintf(stderr, "no setting %s\n", name.c_str());
      return 2;
    }
  }
  return 0;
}

int Fail(int error) {
  // An id the string table does not hold is a job result whose step printed its reason: its number only.
  if (LoadStringText(error) == nullptr)
    std::fprintf(stderr, "Error: %d\n", error);
  else
    std::fprintf(stderr, "%s\n", FormatErrorCode(error).c_str());
  return 1;
}

}  // namespace

int ProbeConvert(const ProbeArgs& args) {
  const char* usage = "convert IN_ID IN OUT_ID OUT [Name=Value ...]";
  int inId = 0, outId = 0;
  if (args.size() < 4 || !ParseId(args[0], inId) || !ParseId(args[2], outId)) return ProbeUsage(usage);
  CConfiguration cfg;
  CProbeDialogs dialogs;
  if (const int bad = LoadSettings(args, 4, cfg, usage, &dialogs)) return bad;
  cfg.m_ImportOptions.ImportFileType = inId;
  cfg.m_ImportOptions.ImportFile = args[1];
  cfg.m_ExportOptions.ExportFileType = outId;
  cfg.m_ExportOptions.ExportFile = args[3];
  NameBdnOutputAfterFile(outId, cfg.m_ExportOptions);

  CProbeReporter reporter;
  CCaptionControl facade;
  facade.SetReporter(&reporter);
  FormatContext ctx(reporter);
  facade.FillFormatContext(ctx);
  CMediaCaptionLayer media;
  ctx.pMedia = &media;
  ctx.pAppTekXml = &AppTekXmlService();
  if (dialogs.m_bAsked) ctx.pDialogs = &dialogs;
  CSubtitleImageLayer images;
  images.settings.nVideoMode = cfg.m_VideoMode;
  ctx.pImages = &images;
  ctx.strTempFolder = cfg.GetTempFolder();
  ctx.strProgramFolder = cfg.GetProgramFolder();
  CQuilloDoc doc;
  doc.SetReporter(&reporter);
  const IDocFormatTable& table = GetDocFormatTable();
  if (!table.FindReader(inId, ctx)) return Fail(kErrFormatNotAvailable);
  if (!table.FindWriter(outId, ctx)) return Fail(kErrFormatNotAvailable);
  int error = ImportDocumentFile(doc, &table, inId, args[1], cfg.m_ImportOptions, ctx, ImportPlacement::NewDocument);
  if (error != 0) return Fail(error);
  error = ExportDocumentFile(doc, &table, outId, args[3], cfg.m_ExportOptions, ctx);
  if (error != 0) return Fail(error);
  return 0;
}

// quillo-probe zip-queue OUT.zip FILE... [Name=Value ...]: one package of the zip packager: the files are
// queued in order and the package is finished as a web export finishes it. The folder of the first file is
// the package folder (its files are deleted once archived; others are kept). Prints the archives written,
// one per line; a failed package prints its reason and exits 1.
int ProbeZipQueue(const ProbeArgs& args) {
  const char* usage = "zip-queue OUT.zip FILE... [Name=Value ...]";
  size_t firstSetting = 1;
  while (firstSetting < args.size() && args[firstSetting].find('=') == std::string::npos) ++firstSetting;
  if (args.size() < 2 || firstSetting < 2) return ProbeUsage(usage);
  CConfiguration cfg;
  if (const int bad = LoadSettings(args, firstSetting, cfg, usage)) return bad;
  ZipQueueSettings settings;
  settings.nFilesPerMultiZip = cfg.m_ExportOptions.FilesPerMultiZip;
  settings.bEnaMultiZip = cfg.m_ExportOptions.EnaMultiZip != 0;
  const std::string& first = args[1];
  const size_t slash = first.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : first.substr(0, slash);
  CZipQueue queue;
  if (!queue.Start(settings, args[0], folder)) {
    std::fprintf(stderr, "the package could not be started\n");
    return 1;
  }
  for (size_t i = 1; i < firstSetting; ++i) queue.AddFile(args[i], true);
  queue.WaitIdle(0);
  const bool ok = queue.Stop(false);
  for (const std::string& a : queue.ArchivesWritten()) std::printf("%s\n", a.c_str());
  for (const std::string& s : queue.Skipped()) std::fprintf(stderr, "warning: left out of the package: %s\n", s.c_str());
  if (!ok) {
    std::fprintf(stderr, "%s\n", queue.LastError().c_str());
    return 1;
  }
  return 0;
}
