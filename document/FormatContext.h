// What a format reader or writer is given besides its bytes and its options: the reporter, a wall clock and
// an identifier source (so tests can fix both), the facts of the caption device that lays captions out, and
// the service that turns a program's rows into timed caption data. Readers and writers use nothing else of
// the application: they never reach the device facade, the settings or a batch exit code directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CByteSink;
class CByteSource;
class CQuilloDoc;
class IReporter;
class IAppTekXmlImporter;
class ICaptionDataService;
class IMediaCaptionLayer;
class IImageSubtitleLayer;
struct ImportOptions;
struct ExportOptions;

// Seconds since 1970 (UTC), injectable.
class IWallClock {
public:
  virtual ~IWallClock() = default;
  virtual int64_t NowSeconds() const = 0;
};

// A fresh random identifier as 36 characters of upper-case hexadecimal with hyphens, injectable.
class IUuidSource {
public:
  virtual ~IUuidSource() = default;
  virtual std::string NewUuid() = 0;
};

// The caption device as a format sees it (the current device of the device facade; without a facade a
// line-21 caption device of 32 columns with blank frames off).
struct FormatDeviceFacts {
  bool bCaptionDevice = true;    // a caption (not subtitle) device is selected
  int nDeviceType = -1;          // the device type, -1 when no facade is there
  int nRowWidth = 32;            // characters in a row of the device
  bool bEnaBlankFrames = false;  // "Caption/Subtitle Common" EnaBlankFrames of the device
  int nBlankFrames = 0;          // and its BlankFrames
  bool bDuplicateControlCodes = false;  // the device's "Duplicate control codes when sending captions"
};

// What an import shows in the shell's "Time Code Mode" dialog (CTimeCodeModeDlg) and what the operator chose.
// Rate indexes are VideoFrameRate indexes; -1 where the file gives none.
struct TimeCodeModeChoice {
  int nDocumentMode = 0;
  int nCurrentRateIndex = 1;
  int nFileRateIndex = -1;
  int nFileDropMode = -1;  // -1 not present, 0 nonDrop, 1 dropNTSC, 2 dropPAL
  int nProposedMode = 0;
  int nProposedRateIndex = 1;
  bool bConvert = false;   // out: convert the rows' time codes afterwards
  int nConversion = 0;     // out: the conversion choice
  int nChosenMode = -1;    // out
  int nChosenRateIndex = -1;  // out
};

// What a video export asks of the shell's "Active Format Description (AFD)" dialog: whether the source
// carries AFD and its first AFD byte, then (out) whether AFD goes in, the byte (the source's when preserved),
// the line (10 or 11) and whether both fields carry it (the writer uses that for 1080i output only).
struct AfdChoice {
  bool bSourceHasAfd = false;
  uint8_t nSourceByte = 0;
  bool bInsert = false;      // out
  bool bPreserve = false;    // out: the source's AFD kept as it is (its bytes and its lines)
  uint8_t nByte = 0;         // out
  bool bLine11 = false;      // out
  bool bBothFields = false;  // out
};

// The shell's dialogs a reader or writer may show outside batch mode. Batch mode and tests give none.
class IFormatDialogs {
public:
  virtual ~IFormatDialogs() = default;
  // TRUE on OK with the choice filled, FALSE on Cancel.
  virtual bool ChooseTimeCodeMode(TimeCodeModeChoice& choice) = 0;
  // The AFD dialog has no Cancel: the choice is filled however it closes. Without a shell no AFD goes in.
  virtual void ChooseAfd(AfdChoice& choice) { choice.bInsert = false; }
  // The "Video Compressor Settings" dialog of the video exports: the names in list order (the last "Full
  // Frames (Uncompressed)"). TRUE on OK with nIndex the chosen entry, FALSE on Cancel. Unless the shell
  // shows the dialog the index stands.
  virtual bool ChooseVideoCompressor(const std::vector<std::string>& names, int& nIndex) { return true; }
  // The "Select Starting Time Code" dialog of the media readers and writers and the burn-ins, shown once before the first
  // frame: the file's first time code (empty when it has none) and the video settings' offset (empty when
  // none is set) are offered; strStart holds the proposal and, on OK, the chosen time code. FALSE on Cancel.
  // Unless the shell shows the dialog the proposal stands.
  virtual bool ChooseStartTimeCode(const std::string& strFileTime, const std::string& strSettingsTime, int nMode,
                                   std::string& strStart) {
    return true;
  }
};

struct FormatContext {
  explicit FormatContext(IReporter& reporter) : m_reporter(reporter) {}
  IReporter& Reporter() const { return m_reporter; }
  // Null services: the system clock, random identifiers, the writer's own file-mode caption encoder.
  const IWallClock* pClock = nullptr;
  IUuidSource* pUuids = nullptr;
  ICaptionDataService* pCaptionData = nullptr;
  IFormatDialogs* pDialogs = nullptr;
  FormatDeviceFacts device;
  // The media layer (formats/common/IMediaCaptionLayer.h): the media formats' readers and writers, caption
  // extraction, insertion and embedding, video probes, MPEG stream identification. Null: a media format
  // fails with kErrFormatNotAvailable and every other such call as the general failure 200.
  IMediaCaptionLayer* pMedia = nullptr;
  // The subtitle image renderer (formats/common/IImageSubtitleLayer.h). Null: the image exports fail as 200.
  IImageSubtitleLayer* pImages = nullptr;
  // The speech services' reader of the AppTek XML word list (import 117, formats/broadcast/CTriggerListImport.h;
  // live/AppTekXmlImporter.h serves it). Null: that import is not available and fails with kErrImportFailed,
  // logged.
  IAppTekXmlImporter* pAppTekXml = nullptr;
  // A movie is open in the editor's video control (its rate is the document's video frame-rate index).
  bool bMovieOpen = false;
  // The folder for temporary files ("DefInputTempFolder"; empty: the system's), and whether a batch run
  // keeps the temporary files it made (PreserveTempFiles 1 or more).
  std::string strTempFolder;
  bool bPreserveTempFiles = false;
  // The program folder ("ExePath"; empty: the running program's folder): data files and outside tools
  // installed beside the program.
  std::string strProgramFolder;
  // The editor's imports: a file of which the reader made not one row (no caption file of the format) fails
  // with kErrImportNoRows and leaves the open document as it was. Batch runs keep their own rule.
  bool bRefuseImportWithoutRows = false;

  // Why the last import or export through the dispatcher failed, where that is known (the path is a folder, a
  // pipe or a device; not enough memory): set by the dispatcher, shown by the caller beside the error id.
  mutable std::string strFailureReason;
  // Set by a reader whose file broke midway: the import fails, but the rows read before the fault go into the
  // document as a successful import's would (the caller still reports the failure).
  mutable bool bKeepRowsOfFailedImport = false;
  // An error id an export completed with: its output is written whole (a fallback the format names, such as
  // the default styling for a style file that cannot be read), and batch mode exits with this error's code.
  mutable int nCompletedWithError = 0;

  int64_t NowSeconds() const;
  std::string NewUuid() const;

private:
  IReporter& m_reporter;
};

// The two error ids every format shares: the file could not be read as the format ("An error occurred opening
// the specified import file."), the export failed ("Error exporting the file.").
inline constexpr int kErrImportFailed = 9511;
inline constexpr int kErrImportNoRows = 9993;  // the reader found nothing of its format in the file
inline constexpr int kErrExportFailed = 9509;
// The other failures readers and writers share. The batch job gives each its exit code (app/BatchExitCodes);
// an id it does not list is the job's result as it stands.
inline constexpr int kErrFormatNoRows = 9512;        // "There are no database records to export." (exit code 205)
inline constexpr int kErrFormatOrder = 9058;         // start times not ascending (200)
inline constexpr int kErrFormatNotAvailable = 9990;  // the format's reader or writer is not in this build (200)
inline constexpr int kErrFormatOutputFile = 9991;    // the output file could not be created (201)
inline constexpr int kErrFormatRowFormat = 9992;     // a row could not be formatted for the caption device (200)
inline constexpr int kErrFormatInputFile = 9996;     // the export's input file is a folder, a pipe or a device (203)
// Not a failure: the export ended quietly (the operator cancelled, or there was nothing to write); no output
// file is made and no error is reported (exit code 0).
inline constexpr int kFormatNoOutput = 9993;

// A reader fills the document it is given (a fresh one, or a working copy the dispatcher keeps apart from the
// open document). A writer reads the document and writes into the sink; it never opens a path. Both return 0
// or an error id (a string-table id); the batch job maps error ids to its exit codes.
using DocFormatReadFn = int (*)(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc,
                                const FormatContext& ctx);
using DocFormatWriteFn = int (*)(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                 const FormatContext& ctx);
