// Validation of the batch options: the accepted format ids, the required files and time codes, the
// temporary folder.
#include "app/CommandLineValidation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "app/BatchExitCodes.h"
#include "app/CMyCmdLineInfo.h"
#include "app/CStringTable.h"
#include "formats/FormatRegistry.h"

namespace {

const FormatDescriptor* BatchFormat(int nType, uint32_t nFlag) {
  const FormatDescriptor* d = FindFormat(nType);
  return d && d->Has(nFlag) ? d : nullptr;
}

std::string Format(const char* fmt, auto... args) {
  int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(s.data(), s.size() + 1, fmt, args...);
  return s;
}

// The log text of an import file that is missing or whose status cannot be read.
std::string BadImportFileLog(const CMyCmdLineInfo& info, bool bStatusPart, const struct stat* st) {
  std::string text = Format("CQuilloApp::InitInstance() CLI ERROR CLI_BAD_IMPORT_FILE\r\nImportType=%d\r\nImportFile=%s\r\n",
                            info.ImportType, info.ImportFile.c_str());
  if (bStatusPart) {
    text += Format("FileStatus.m_size=%" PRId64 "\r\nFileStatus.m_attribute=%d\r\nFileStatus.m_szFullName=%s\r\n",
                   static_cast<int64_t>(st ? st->st_size : 0), st ? static_cast<int>(st->st_mode) : 0, "");
  }
  return text + "\r\n";
}

int CheckRules(CMyCmdLineInfo& info, const std::function<void(const std::string&)>& writeLog) {
  // 1. The import type.
  const FormatDescriptor* import = BatchFormat(info.ImportType, FormatBatch_Import);
  if (!import) return CLI_BAD_IMPORT_TYPE;
  // 2. A trigger import needs its trigger file and no import file.
  if (import->Has(FormatBatch_TriggerFile)) {
    if (info.CC4Triggers.empty()) return CLI_NO_TRIGGER_FILE;
  } else {
    // 3. Every other import needs a file whose status can be read.
    if (info.ImportFile.empty()) {
      if (writeLog) writeLog(BadImportFileLog(info, false, nullptr));
      return CLI_BAD_IMPORT_FILE;
    }
    struct stat st {};
    if (::stat(info.ImportFile.c_str(), &st) != 0) {
      if (writeLog) writeLog(BadImportFileLog(info, true, nullptr));
      return CLI_BAD_IMPORT_FILE;
    }
  }
  // 4. The export type.
  const FormatDescriptor* exp = BatchFormat(info.ExportType, FormatBatch_Export);
  if (!exp) return CLI_BAD_EXPORT_TYPE;
  // 5. The output file.
  if (info.ExportOutFile.empty()) return CLI_NO_OUTPUT_FILE;
  // 6 and 7, in their order: the input checks that come before the start time code, the start time code,
  // then the input checks that come after it.
  const bool noInput = info.ExportInFile.empty();
  switch (exp->eInputRule) {
    case ExportInputRule::InFileOrEndTimeCode:
      if (noInput && info.ExportEndTimeCode.empty()) return CLI_NO_INPUT_VIDEO;
      break;
    case ExportInputRule::InFileBeforeStart:
      if (noInput) return CLI_NO_INPUT_VIDEO;
      break;
    default: break;
  }
  if (exp->Has(FormatBatch_ChecksStartTime) && !info.ExportStartTimeCode.empty() &&
      info.ExportStartTimeCode.size() < 11)
    return CLI_BAD_START_TIMECODE;
  if (exp->eInputRule == ExportInputRule::InFileAfterStart && noInput) return CLI_NO_INPUT_VIDEO;
  return CLI_OK;
}

}  // namespace

bool IsBatchImportType(int nType) { return BatchFormat(nType, FormatBatch_Import) != nullptr; }
bool IsBatchExportType(int nType) { return BatchFormat(nType, FormatBatch_Export) != nullptr; }

int ValidateCommandLine(CMyCmdLineInfo& info, const std::function<void(const std::string&)>& writeLog) {
  int error = CheckRules(info, writeLog);
  // 9. The temporary folder (one level); failing to create it replaces any earlier error.
  if (!info.TempFolder.empty()) {
    if (::mkdir(info.TempFolder.c_str(), 0777) != 0 && errno != EEXIST) error = CLI_TEMP_FOLDER;
  }
  // 10. Masks.
  if (info.ImportTimeCodeMode != -1) info.ImportTimeCodeMode &= 3;
  if (info.TcConvert != -1) info.TcConvert &= 7;
  if (info.VideoTimeCodeMode != -1) info.VideoTimeCodeMode &= 3;
  return error;
}

int ToProcessExitCode(int nResult, std::FILE* errors) {
  if (nResult >= 0 && nResult <= 255) return nResult;
  if (errors) {
    // An id the string table does not hold, or an exit code of the table above 255 (501), is one of the job's
    // own results, whose step printed its reason.
    if (LoadStringText(nResult) == nullptr || IsBatchExitCodeAbove255(nResult))
      std::fprintf(errors, "Error: %d\n", nResult);
    else
      std::fprintf(errors, "%s\n", FormatErrorCode(nResult).c_str());
    std::fflush(errors);
  }
  return 255;
}

std::string DescribeBatchError(int nCode, const CMyCmdLineInfo& info) {
  switch (nCode) {
    case CLI_BAD_IMPORT_TYPE:
      return info.ImportType < 0 ? std::string("No ImportType is given (an import type below 10 is written \"04\").")
                                 : Format("ImportType=%d is not an import type that batch mode takes.", info.ImportType);
    case CLI_BAD_IMPORT_FILE:
      return info.ImportFile.empty() ? std::string("No ImportFile is given.")
                                     : "The import file cannot be read: " + info.ImportFile;
    case CLI_BAD_EXPORT_TYPE:
      return info.ExportType < 0 ? std::string("No ExportType is given (an export type below 10 is written \"04\").")
                                 : Format("ExportType=%d is not an export type that batch mode takes.", info.ExportType);
    case CLI_NO_OUTPUT_FILE:
      return "No ExportOutFile is given.";
    case CLI_NO_INPUT_VIDEO:
      return FindFormat(info.ExportType) && FindFormat(info.ExportType)->eInputRule == ExportInputRule::InFileOrEndTimeCode
                 ? Format("ExportType=%d needs ExportInFile or ExportEndTimeCode.", info.ExportType)
                                   : Format("ExportType=%d needs ExportInFile, the video it embeds into.", info.ExportType);
    case CLI_BAD_START_TIMECODE:
      return "ExportStartTimeCode=" + info.ExportStartTimeCode + " is not a time code of the form hh:mm:ss:ff.";
    case CLI_NO_TRIGGER_FILE:
      return Format("ImportType=%d needs CC4Triggers, the trigger list.", info.ImportType);
    case CLI_TEMP_FOLDER:
      return "The TempFolder cannot be created: " + info.TempFolder;
    case BATCH_NO_CAPTION_ROWS:
      return "The import file holds no caption rows: " + info.ImportFile;
    default:
      return {};
  }
}

bool LooksLikeOption(std::string_view arg) {
  if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') arg.remove_prefix(2);
  else if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) arg.remove_prefix(1);
  else return false;
  const size_t eq = arg.find('=');
  if (eq == std::string_view::npos || eq < 2) return false;
  for (char c : arg.substr(0, eq))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}
