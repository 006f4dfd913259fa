// The rules of the batch conversion dialog ("Quillora Batch"): the chosen import and export types, the
// import and video source lists, the output names built from them, the format option groups, and the run
// that hands one item at a time to the batch job. No widgets: the Qt dialog (app/CBatchDlg) shows this
// state and tests drive it directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/CMyCmdLineInfo.h"

class CConfiguration;
class CQuilloDoc;
struct ExportOptions;
struct ImportOptions;

// The format option groups of the dialog and the controls each holds.
enum class BatchGroup {
  VideoSource,     // label 1734, list 1728, "Browse" 1729: exports into a video file
  KwvOptions,      // 1869, 1870, combo 1868: export 69
  SmpteTtOptions,  // 1872, check 1873: export 75 or 81
  FontSize,        // 1879, 1880, 1881: export 75
  SccSeparator,    // 1939, radios 1940 and 1941: export 4, 20, 21, 34
  Export3Frame,    // 2167: export 4 or 21
  Import3Frame,    // 2168, 2166: import 4 or 21
  AafOptions,      // 2013, radios 2014 and 2015, check 1976: export 73
};

// Runs one item: the option record of the item in, the import and the export error out (0 success).
using BatchItemRunner = std::function<void(const CMyCmdLineInfo& item, int& nImportError, int& nExportError)>;

class CBatchDlgRules {
public:
  static constexpr const char* kNoneSelected = "None Selected";

  CBatchDlgRules(CQuilloDoc* pDoc, CConfiguration& config);

  // The dialog's opening state from the document and the settings.
  void Initialize();
  // After every list, type or folder change: the output names and whether Run is possible.
  void Refresh();
  bool IsGroupEnabled(BatchGroup g) const;
  bool CanRun() const { return m_nImportType >= 0 && m_nExportType >= 0 && !m_outputNames.empty(); }

  // The output name of a source file: the output folder (the source's own folder when it is empty), the
  // source's name and the first extension of the export pattern ("*.mpg;*.mpeg" gives ".mpg").
  static std::string OutputName(const std::string& strSource, const std::string& strFolder,
                                const std::string& strPattern);

  // The types chosen through the wizards: the id, name, filter and (export) pattern as the wizard left
  // them in the settings.
  void TakeImportType(const ImportOptions& o);
  void TakeExportType(const ExportOptions& o);
  void AddImportFiles(const std::vector<std::string>& files);
  void AddVideoFiles(const std::vector<std::string>& files);
  void ClearLists();
  void SetNameSource(int n);
  void SetOutputFolder(const std::string& s);

  // The run, one item per call so the window stays alive between items.
  enum class Step { Ran, Finished, Aborted, ImportError, ExportError };
  // Enters the running state, writes the settings of the chosen types and prepares the option record.
  void StartRun();
  // Runs item m_nNextItem (or ends the run: no more names, or the abort flag set). After an error the
  // message to show is in m_strError.
  Step RunNext(const BatchItemRunner& runner);
  // Leaves the running state.
  void EndRun() { m_bRunning = false; }
  // The option record of item i (files taken round-robin from the import and video lists).
  CMyCmdLineInfo ItemAt(int i) const;

  // The dialog's values.
  CQuilloDoc* m_pDoc;
  CConfiguration& m_config;
  std::vector<std::string> m_importFiles;
  std::vector<std::string> m_videoFiles;
  std::vector<std::string> m_outputNames;
  std::string m_strOutputFolder;
  bool m_bIncludeRaw608 = true;
  int m_nFontSize = 80;   // 1 to 200
  int m_nNameSource = 1;  // 0 "Video Source", 1 "Import File"
  int m_nImportType = -1;
  int m_nExportType = -1;
  std::string m_strImportName = kNoneSelected;
  std::string m_strExportName = kNoneSelected;
  std::string m_strExportPattern;
  std::string m_strImportFilter;
  std::string m_strExportFilter;
  int m_nFrameRate = 0;  // KWV frame-rate index 0 to 7
  bool m_bSemicolon = false;
  bool m_bImport3Frame = false;
  bool m_bExport3Frame = false;
  bool m_bAafProgressive = false;
  bool m_bPreserveMxf = false;

  bool m_bRunning = false;
  bool m_bAbort = false;
  int m_nNextItem = 0;
  std::string m_strError;

private:
  CMyCmdLineInfo m_record;  // the options common to every item of a run
};

// The texts of the frame-rate combo 1868 and the name-source combo 1727.
extern const char* const kBatchFrameRates[8];
extern const char* const kBatchNameSources[2];
