// Validation of the batch options: the accepted format ids, the required files and time codes, the
// temporary folder.
#include "app/CommandLineValidation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "app/CMyCmdLineInfo.h"
#include "app/CStringTable.h"

namespace {

constexpr int s_importTypes[] = {0,  4,  7,  8,  10, 11, 12, 13,  19,  21,  29,  49,  51,  52,  59,  61, 65, 69,
                                 72, 75, 76, 82, 83, 85, 90, 91, 92, 102, 104, 105, 109, 110, 111, 112, 116};
constexpr int s_exportTypes[] = {4,  10, 11, 13, 21, 29, 42, 49, 50,  51,  52,  56,  59,  60,  65,  66,  69,  70, 72, 73,
                                 74, 75, 76, 84, 86, 87, 89, 91, 93, 95, 100, 101, 102, 104, 105, 106, 110, 112, 120};

template <size_t N>
bool Contains(const int (&list)[N], int v) {
  return std::find(std::begin(list), std::end(list), v) != std::end(list);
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

bool ChecksStartTimeCode(int t) {
  return t == 29 || t == 42 || t == 50 || t == 51 || t == 52 || t == 69 || t == 75 || t == 84;
}

int CheckRules(CMyCmdLineInfo& info, const std::function<void(const std::string&)>& writeLog) {
  // 1. The import type.
  if (!Contains(s_importTypes, info.ImportType)) return CLI_BAD_IMPORT_TYPE;
  // 2. A trigger import needs its trigger file and no import file.
  if (info.ImportType == 83) {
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
  if (!Contains(s_exportTypes, info.ExportType)) return CLI_BAD_EXPORT_TYPE;
  // 5. The output file.
  if (info.ExportOutFile.empty()) return CLI_NO_OUTPUT_FILE;
  // 6 and 7, in their order: type 50, then the exports that embed into a video, then the start time code,
  // then the remaining video exports.
  const int t = info.ExportType;
  if (t == 50 && info.ExportInFile.empty() && info.ExportEndTimeCode.empty()) return CLI_NO_INPUT_VIDEO;
  if ((t == 42 || t == 72 || t == 101 || t == 51 || t == 52) && info.ExportInFile.empty()) return CLI_NO_INPUT_VIDEO;
  if (ChecksStartTimeCode(t) && !info.ExportStartTimeCode.empty() && info.ExportStartTimeCode.size() < 11)
    return CLI_BAD_START_TIMECODE;
  if ((t == 86 || t == 87 || t == 70 || t == 56 || t == 93) && info.ExportInFile.empty()) return CLI_NO_INPUT_VIDEO;
  if (t == 120 && info.ExportInFile.empty()) return CLI_NO_INPUT_VIDEO;
  return CLI_OK;
}

}  // namespace

bool IsBatchImportType(int nType) { return Contains(s_importTypes, nType); }
bool IsBatchExportType(int nType) { return Contains(s_exportTypes, nType); }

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
    std::fprintf(errors, "%s\n", FormatErrorCode(nResult).c_str());
    std::fflush(errors);
  }
  return 255;
}
