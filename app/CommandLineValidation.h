// Validation of the batch options into an option error (0 to 9), and the process exit code rules.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

class CMyCmdLineInfo;

// Option errors, the first exit codes of batch mode.
enum CommandLineError : int {
  CLI_OK = 0,
  CLI_BAD_IMPORT_TYPE = 1,
  CLI_BAD_IMPORT_FILE = 2,
  CLI_BAD_EXPORT_TYPE = 3,
  CLI_NO_OUTPUT_FILE = 4,
  CLI_NO_INPUT_VIDEO = 5,
  CLI_BAD_START_TIMECODE = 6,
  CLI_NO_TRIGGER_FILE = 8,
  CLI_TEMP_FOLDER = 9,
};

// Exit codes of the batch run after the options were accepted.
enum BatchExitCode : int {
  BATCH_OPEN_FAILED = 100,    // the import file could not be opened as a document
  BATCH_NO_CAPTION_ROWS = 101,
};

// TRUE for the import and export type ids that batch mode accepts.
bool IsBatchImportType(int nType);
bool IsBatchExportType(int nType);

// Checks the options in their fixed order; the first rule that fails gives the error, except that a
// TempFolder that cannot be created gives 9 whatever came before. Creates TempFolder and masks
// ImportTimeCodeMode, TcConvert and VideoTimeCodeMode. The two import-file failures are written through
// `writeLog`.
int ValidateCommandLine(CMyCmdLineInfo& info, const std::function<void(const std::string&)>& writeLog);

// The one line batch mode prints on standard error for an option error (1 to 9) or for 101: the reason and the
// option or file concerned. Empty for other codes.
std::string DescribeBatchError(int nCode, const CMyCmdLineInfo& info);

// TRUE when an argument that is not an option still reads like one ("-Name=value", "/Name=value",
// "--Name=value" with a name that no option has).
bool LooksLikeOption(std::string_view arg);

// The process exit status of a batch result on Linux: 0 to 255 as they are; anything else exits 255 and
// prints "Error: <id>" with the id's text on `errors`.
int ToProcessExitCode(int nResult, std::FILE* errors);
