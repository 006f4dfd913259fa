// The batch conversion dialog's rules: output names, option groups and the item-by-item run.
#include "app/CBatchDlgRules.h"

#include <algorithm>
#include <filesystem>

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"

// The index into this table is what m_nFrameRate holds and what StartRun writes as
// ExportFrameRate. The first four entries stand in the order of the time-code modes 0 to 3, since
// Initialize takes the mode itself as the index, so the order must not change.
const char* const kBatchFrameRates[8] = {"30 fps",    "29.97 fps", "25 fps",    "24 fps",
                                         "23.98 fps", "50 fps",    "59.94 fps", "60 fps"};
// The position is the value of m_nNameSource: 0 takes the output names from the video list, 1 from
// the import list.
const char* const kBatchNameSources[2] = {"Video Source", "Import File"};

CBatchDlgRules::CBatchDlgRules(CQuilloDoc* pDoc, CConfiguration& config) : m_pDoc(pDoc), m_config(config) {}

// Both types go back to -1 and the lists are emptied, so CanRun is false until the user chooses
// again. The output folder and m_bIncludeRaw608 keep their values. A document in mode 2 starts
// with index 2, "25 fps".
void CBatchDlgRules::Initialize() {
  m_nImportType = m_nExportType = -1;
  m_strImportName = m_strExportName = kNoneSelected;
  m_nNameSource = 1;
  m_importFiles.clear();
  m_videoFiles.clear();
  m_outputNames.clear();
  // The frame rate of the document's time-code mode: non-drop 30, drop-frame 29.97, PAL 25, film 24.
  m_nFrameRate = m_pDoc ? std::clamp(m_pDoc->GetTimeCodeMode(), 0, 3) : 0;
  m_nFontSize = 80;
  if (m_pDoc)
    if (const WebCastOptions* web = m_pDoc->GetWebcastLayout(); web && web->SmpteTtFontSize > 0)
      m_nFontSize = web->SmpteTtFontSize;
  m_bSemicolon = m_config.m_ExportOptions.SccUseSemicolonForFrames != 0;
  m_bImport3Frame = m_config.m_ImportOptions.Import3FrameCompensation != 0;
  m_bExport3Frame = m_config.m_ExportOptions.Export3FrameCompensation != 0;
  m_bAafProgressive = m_config.m_ExportOptions.AafMode != 0;
  m_bPreserveMxf = false;
  m_bRunning = m_bAbort = false;
  Refresh();
}

bool CBatchDlgRules::IsGroupEnabled(BatchGroup g) const {
  // The export's descriptor says which groups it takes (the three-frame import group: the import's).
  const FormatDescriptor* exp = FindFormat(m_nExportType);
  const FormatDescriptor* imp = FindFormat(m_nImportType);
  // A type without a descriptor enables no group, because the null test comes before the flag is
  // asked for.
  auto has = [](const FormatDescriptor* f, uint32_t flag) { return f != nullptr && f->HasUi(flag); };
  switch (g) {
    case BatchGroup::VideoSource: return has(exp, FormatUi_BatchVideoSource);
    case BatchGroup::KwvOptions: return has(exp, FormatUi_BatchKwvOptions);
    case BatchGroup::SmpteTtOptions: return has(exp, FormatUi_BatchSmpteTtOptions);
    case BatchGroup::FontSize: return has(exp, FormatUi_BatchFontSize);
    case BatchGroup::SccSeparator: return has(exp, FormatUi_BatchSccSeparator);
    case BatchGroup::Export3Frame: return has(exp, FormatUi_Batch3Frame);
    case BatchGroup::Import3Frame: return has(imp, FormatUi_Batch3Frame);
    case BatchGroup::AafOptions: return has(exp, FormatUi_BatchAafOptions);
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // point out a group added without a case.
  return false;
}

std::string CBatchDlgRules::OutputName(const std::string& strSource, const std::string& strFolder,
                                       const std::string& strPattern) {
  // Without a semicolon find gives npos and substr takes the whole pattern, so "*.scc" becomes
  // ".scc".
  std::string ext = strPattern.substr(0, strPattern.find(';'));
  if (!ext.empty() && ext[0] == '*') ext.erase(0, 1);
  const std::filesystem::path source(strSource);
  std::string folder = strFolder.empty() ? source.parent_path().string() : strFolder;
  // The slash is added once. With folder "/out" and source "/in/a.b.txt" the stem is "a.b" and the
  // result "/out/a.b.scc"; an empty folder stays empty and gives a relative name.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + source.stem().string() + ext;
}

void CBatchDlgRules::Refresh() {
  m_outputNames.clear();
  // No names are made before both types are known, which also keeps CanRun false.
  if (m_nImportType < 0 || m_nExportType < 0) return;
  // The chosen list alone decides how many items a run has; ItemAt cycles through the other one.
  const std::vector<std::string>& sources = m_nNameSource == 1 ? m_importFiles : m_videoFiles;
  for (const std::string& s : sources) m_outputNames.push_back(OutputName(s, m_strOutputFolder, m_strExportPattern));
}

void CBatchDlgRules::TakeImportType(const ImportOptions& o) {
  m_nImportType = o.ImportFileType;
  m_strImportName = o.ImportFormatText;
  m_strImportFilter = o.ImportDialogFilter;
  Refresh();
}

void CBatchDlgRules::TakeExportType(const ExportOptions& o) {
  m_nExportType = o.ExportFileType;
  m_strExportName = o.ExportFormatText;
  m_strExportPattern = o.ExportFormatFilter;
  m_strExportFilter = o.ExportDialogFilter;
  Refresh();
}

// Files are appended as they come, so a file added twice counts as two items.
void CBatchDlgRules::AddImportFiles(const std::vector<std::string>& files) {
  m_importFiles.insert(m_importFiles.end(), files.begin(), files.end());
  Refresh();
}

void CBatchDlgRules::AddVideoFiles(const std::vector<std::string>& files) {
  m_videoFiles.insert(m_videoFiles.end(), files.begin(), files.end());
  Refresh();
}

void CBatchDlgRules::ClearLists() {
  m_importFiles.clear();
  m_videoFiles.clear();
  Refresh();
}

void CBatchDlgRules::SetNameSource(int n) {
  m_nNameSource = n == 0 ? 0 : 1;
  Refresh();
}

void CBatchDlgRules::SetOutputFolder(const std::string& s) {
  m_strOutputFolder = s;
  Refresh();
}

// Only the options of enabled groups are written; the settings behind the other groups keep what
// they held. The names come from the last Refresh and are not rebuilt here.
void CBatchDlgRules::StartRun() {
  m_bRunning = true;
  m_bAbort = false;
  m_nNextItem = 0;
  m_strError.clear();
  ExportOptions& e = m_config.m_ExportOptions;
  if (IsGroupEnabled(BatchGroup::KwvOptions)) {
    e.ExportFrameRate = m_nFrameRate;
    m_config.m_ImportOptions.SmpteImportNoRaw = 0;
  }
  if (IsGroupEnabled(BatchGroup::SccSeparator)) e.SccUseSemicolonForFrames = m_bSemicolon ? 1 : 0;
  if (IsGroupEnabled(BatchGroup::Import3Frame)) m_config.m_ImportOptions.Import3FrameCompensation = m_bImport3Frame ? 1 : 0;
  const bool aaf = IsGroupEnabled(BatchGroup::AafOptions);
  if (aaf) e.AafMode = m_bAafProgressive ? 1 : 0;
  // A fresh record for each run keeps the options of an earlier run out of this one.
  m_record = CMyCmdLineInfo();
  if (IsGroupEnabled(BatchGroup::SmpteTtOptions)) m_record.NoRaw608Section = m_bIncludeRaw608 ? 0 : 1;
  // The size is brought into range here, whatever the control held: 0 becomes 1 and 250 becomes
  // 200.
  if (IsGroupEnabled(BatchGroup::FontSize)) m_record.SmpteTtFontSize = std::clamp(m_nFontSize, 1, 200);
  if (IsGroupEnabled(BatchGroup::Export3Frame) && m_bExport3Frame) m_record.Export3FrameComp = 1;
  if (aaf) m_record.PreserveTempFiles = m_bPreserveMxf ? 1 : 0;
}

// The index must not be negative, as it is cast to size_t. With import files A, B, C and videos
// V1, V2, item 2 takes C and V1, since 2 % 2 is 0.
CMyCmdLineInfo CBatchDlgRules::ItemAt(int i) const {
  CMyCmdLineInfo item = m_record;
  const size_t n = static_cast<size_t>(i);
  item.ImportType = m_nImportType;
  item.ImportFile = m_importFiles.empty() ? std::string() : m_importFiles[n % m_importFiles.size()];
  item.ExportType = m_nExportType;
  item.ExportOutFile = n < m_outputNames.size() ? m_outputNames[n] : std::string();
  item.ExportInFile = m_videoFiles.empty() ? std::string() : m_videoFiles[n % m_videoFiles.size()];
  return item;
}

CBatchDlgRules::Step CBatchDlgRules::RunNext(const BatchItemRunner& runner) {
  // Abort is tested before the end of the list, so an abort raised during the last item ends the
  // run as Aborted, not Finished.
  if (m_bAbort) return Step::Aborted;
  if (m_nNextItem >= static_cast<int>(m_outputNames.size())) return Step::Finished;
  // The index moves on before the item runs, so after an error it already points past the failed
  // item. An import error is reported ahead of an export error of the same item.
  const CMyCmdLineInfo item = ItemAt(m_nNextItem++);
  int nImport = 0, nExport = 0;
  runner(item, nImport, nExport);
  if (nImport != 0) {
    m_strError = "Import error " + std::to_string(nImport) + "\n\n" + item.ImportFile;
    return Step::ImportError;
  }
  if (nExport != 0) {
    m_strError = "Export error " + std::to_string(nExport) + "\n\n" + item.ExportOutFile;
    return Step::ExportError;
  }
  return Step::Ran;
}
