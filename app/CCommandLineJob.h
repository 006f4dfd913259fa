// The batch job: what a command line asks of the loaded document, in one fixed order, ending with the
// export. Each step applies one group of options; a step whose subsystem is not part of this build fails
// the job with a message instead of ignoring its option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCaptionControl;
class CConfiguration;
class CQuilloDoc;
class CWordSubstitutionList;
class CMyCmdLineInfo;
class IReporter;
class IMediaCaptionLayer;
class IImageSubtitleLayer;
struct ExportOptions;
struct ImportOptions;

// Job results besides the writers' own codes.
enum CommandLineJobResult : int {
  JOB_OK = 0,
  JOB_GENERAL_FAILURE = 200,    // a general export failure, or an option this build cannot apply
  JOB_OUTPUT_NOT_CREATED = 201,  // the output file could not be created
  JOB_WORD_FILE_NOT_OPENED = 800,  // the WordSubstitution file is missing or could not be opened
  JOB_WORD_FILE_MEMORY = 801,      // out of memory reading the WordSubstitution file
  JOB_WORD_LIST_EMPTY = 802,       // the WordSubstitution file holds no entries
  JOB_WORD_LIST_MISSING = 803,     // WordSubstitution given but no word substitution list or settings exist
};

class CCommandLineJob {
public:
  // `pFacade` is the application's caption device facade (null: the writers lay captions out on their own).
  CCommandLineJob(CQuilloDoc& doc, const CMyCmdLineInfo& options, ImportOptions& importOptions,
                  ExportOptions& exportOptions, IReporter& reporter, CCaptionControl* pFacade = nullptr);

  // What the export's format context gets besides the facade: the media layer, the folder for temporary
  // files and whether they are kept.
  void SetFormatServices(IMediaCaptionLayer* pMedia, const std::string& strTempFolder, bool bPreserveTempFiles) {
    m_pMedia = pMedia;
    m_strTempFolder = strTempFolder;
    m_bPreserveTempFiles = bPreserveTempFiles;
  }
  // The subtitle image renderer of the image and cinema exports (null: they fail as 200).
  void SetImageLayer(IImageSubtitleLayer* pImages) { m_pImages = pImages; }

  // The application's word substitution list and settings (not owned; the WordSubstitution option loads
  // its file into the list and sets "WordSubstitutionMatchCase" from MatchCase).
  void SetWordSubstitution(CWordSubstitutionList* pList, CConfiguration* pConfiguration) {
    m_pWordList = pList;
    m_pConfiguration = pConfiguration;
  }

  // Runs every step in order; 0 on success, else the first failing step's result.
  int Run();

  // --- the steps, in the order Run takes them ---
  int ApplyAutoTimeStamp();        // AutoTimeStamp with VideoOffset and VideoFrameRate
  int ApplyVideoSettings();        // VideoFile, VideoOffset, VideoFrameRate, VideoTimeCodeMode, VideoMode
  int ApplyTimeCodeConversion();   // TcConvert, TcConvert2 with TcConvertClockTimes and TcConvertOffset
  int ApplyTimeCodeRipple();       // TcRipple: the new start of the first row; all rows move by as much
  int ApplyStretchShrink();        // TcStretchShrink 1: x 1.001, 2: / 1.001 over the first-to-last span
  int ApplyNonLinearShrink();      // NonLinearTcShrink
  int ApplyWordSubstitution();     // WordSubstitution with MatchCase
  int ApplyReformat();             // ReformatToCaptions, ReformatToPopOn, ConvertToPaintOn, FirstCaptionPaintOn
  int ApplyCaptionServices();      // Export608Service, Export708Service, Export708Language
  int ApplySnapVertical();         // SnapVertical 0 bottom, 1 top, 2 top and bottom
  int CheckExportOptions();        // names the given options that the export has no use for
  void FillExportOptions();        // the export options record from the command line
  int Export();                    // the writer of ExportType into ExportOutFile, saved atomically; the
                                   // writer's error id becomes its exit code (app/BatchExitCodes)

  // Ripple: every start time moves by (new start - start of row 1); a row without a start time stays.
  // *pFirstWrapped (when given) is the first row whose start time passed 24 hours (or went below 0) and
  // wrapped as the time code does, 0 when none did.
  static int RippleTimeCodes(CQuilloDoc& doc, const std::string& strNewStart, int* pFirstWrapped = nullptr);
  // Stretch or shrink the start times between the first and the last row that have one; 1 stretches by
  // 1.001, 2 shrinks by 1.001; FALSE when there is no span.
  static bool StretchShrinkTimeCodes(CQuilloDoc& doc, int nChoice, int* pFirstWrapped = nullptr);
  // The run's warnings (a row's time that wrapped past 24 hours), one line each, for the caller to show.
  const std::vector<std::string>& Warnings() const { return m_warnings; }
  // The job is the whole run of the program (a command line, not an item of the editor's batch list): once
  // its output is in place, a terminating signal no longer fails it.
  void SetEndsRun(bool bEndsRun) { m_bEndsRun = bEndsRun; }
  // The error id the export failed with (0 when it did not fail), before it became the exit code.
  int ExportErrorId() const { return m_nExportError; }

private:
  void Warn(const std::string& strText);
  // A 608-to-708 service or language map with channel nChannel's byte set to nValue.
  static uint32_t SetServiceByte(uint32_t dwMap, int nChannel, int nValue);
  std::vector<std::string> m_warnings;
  bool m_bWarnedWrap = false;
  int m_nExportError = 0;
  bool m_bEndsRun = false;
  void WarnWrapped(int nRow);

  CQuilloDoc& m_doc;
  const CMyCmdLineInfo& m_opt;
  ImportOptions& m_import;
  ExportOptions& m_export;
  IReporter& m_reporter;
  CCaptionControl* m_pFacade;
  IMediaCaptionLayer* m_pMedia = nullptr;
  IImageSubtitleLayer* m_pImages = nullptr;
  CWordSubstitutionList* m_pWordList = nullptr;
  CConfiguration* m_pConfiguration = nullptr;
  std::string m_strTempFolder;
  bool m_bPreserveTempFiles = false;
};
