// Word and WordPerfect documents through the office suite (see WordDocument.h).
#include "formats/timedtext/WordDocument.h"

#include <cctype>
#include <filesystem>

#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/common/CPrivateTempFolder.h"
#include "formats/timedtext/RtfFile.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"

namespace {

// The profile's settings before its first start: no macro of a converted document ever runs.
const char* const kProfileSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"DisableMacrosExecution\" "
    "oor:op=\"fuse\"><value>true</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"MacroSecurityLevel\" "
    "oor:op=\"fuse\"><value>3</value></prop></item>\n"
    "</oor:items>\n";

std::string FileUrl(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

}  // namespace

std::string COfficeConverter::Convert(const std::string& strInput, const std::string& strFilter,
                                      const std::string& strOutDir, const std::string& strWorkDir,
                                      std::string& strError) const {
  // An empty strProgram means a search for "soffice" at each call, so a program set in the
  // converter takes effect from the next conversion. The wording of this error and of the "could
  // not be started" one below is matched by prefix in RunConversion; change them together.
  const std::string program = strProgram.empty() ? CChildProcess::FindProgram("soffice") : strProgram;
  if (program.empty()) {
    strError = "soffice is not installed";
    return {};
  }
  const std::string profile = strWorkDir + "/profile";
  std::error_code ec;
  std::filesystem::create_directories(profile + "/user", ec);
  // The settings file has to be in place before the program is run below, because the office suite
  // reads its profile while starting. A failure here ends the conversion, so nothing is converted
  // under a profile without these settings.
  if (ec || !CAtomicFile::SaveWholeFile(profile + "/user/registrymodifications.xcu", kProfileSettings)) {
    strError = "the office profile could not be made";
    return {};
  }
  // The private UserInstallation keeps this run apart from an office session the operator may have
  // open, which would otherwise share its profile. The filter is one element of the list, so the
  // spaces in "doc:MS Word 97" do not split it into several arguments.
  const std::vector<std::string> args = {program,          "-env:UserInstallation=" + FileUrl(profile),
                                         "--headless",     "--nologo",
                                         "--norestore",    "--nolockcheck",
                                         "--convert-to",   strFilter,
                                         "--outdir",       strOutDir,
                                         strInput};
  const std::vector<std::string> env = CChildProcess::EnvironmentWith({"HOME=" + strWorkDir});
  const ChildProcessResult r = CChildProcess::Run(args, env, nTimeoutMs, strWorkDir + "/office.log");
  if (!r.bStarted) {
    strError = "soffice could not be started: " + r.strError;
    return {};
  }
  if (r.bTimedOut) {
    strError = "soffice did not finish within its time limit";
    return {};
  }
  // The output name is worked out here, because the program is given a folder and no file name.
  // The extension is the part of the filter before the colon: "doc:MS Word 97" gives "doc", and
  // "rtf", with no colon, is taken whole. Import.doc converted with "rtf" is thus expected as
  // Import.rtf in strOutDir.
  const std::string ext = strFilter.substr(0, strFilter.find(':'));
  const std::string out = strOutDir + "/" + std::filesystem::path(strInput).stem().string() + "." + ext;
  // Success is judged by the file being there; the exit code goes into the message and decides
  // nothing. The error_code overload reports a missing path as false instead of throwing.
  if (!std::filesystem::is_regular_file(out, ec)) {
    strError = "soffice wrote no " + ext + " file (exit " + std::to_string(r.nExitCode) + ")";
    return {};
  }
  return out;
}

COfficeConverter& WordConverter() {
  // One object for the whole process, made at the first call. A change made through the returned
  // reference stays in force for later conversions until it is set back.
  static COfficeConverter converter;
  return converter;
}

std::string WordFilterOf(int nFormatNumber) {
  // An empty result is the sign for "no writer", which WriteWord and ConvertRtfToWord test before
  // doing any work. Number 21, used by the WordPerfect record, falls to the default.
  switch (nFormatNumber) {
    case 6: return "rtf";
    case 0: return "doc:MS Word 97";
    default: return {};
  }
}

namespace {

// One conversion: the input bytes under `inName` in a private folder, converted, read back.
int RunConversion(const std::string& bytes, const std::string& inName, const std::string& filter,
                  std::string& result, const std::string& strTempParent, IReporter& reporter, int statusText) {
  // The folder object lives until this function returns, so the converted bytes must be in
  // `result` by then; callers never get a path into the folder.
  CPrivateTempFolder temp;
  if (!temp.Create(strTempParent)) {
    if (!reporter.IsBatchMode()) reporter.Message(reporter.StringText(kErrWordTempPath), ReportIcon::Error);
    return kErrWordTempPath;
  }
  const std::string input = temp.File(inName);
  const std::string outDir = temp.File("out");
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (!CAtomicFile::SaveWholeFile(input, bytes)) return kErrWordTempPath;
  reporter.BeginProgress(0, 1, statusText);
  std::string why;
  const std::string out = WordConverter().Convert(input, filter, outDir, temp.Path(), why);
  // Progress is closed before the outcome is looked at, so the failure returns below need no
  // EndProgress of their own.
  reporter.EndProgress();
  if (out.empty() || !ReadWholeFile(out, result)) {
    reporter.Log("Document conversion failed: " + why);
    // Convert reports by text alone, so a program that is absent or will not start is told from a
    // failed conversion by how the message begins. A timeout or a missing output file matches
    // neither prefix.
    const bool missing = why.rfind("soffice is not installed", 0) == 0 || why.rfind("soffice could not", 0) == 0;
    if (missing) {
      if (!reporter.IsBatchMode()) reporter.Message(reporter.StringText(kErrWordMissing), ReportIcon::Error);
      return kErrWordMissing;
    }
    // A negative value is no error id: it tells the two callers that the conversion itself failed,
    // and each turns it into its own import or export error. Positive ids pass through them
    // unchanged.
    return 0 - 1;
  }
  return 0;
}

}  // namespace

int ConvertWordToRtf(const std::string& strDocument, std::string& strRtf, const std::string& strTempParent,
                     IReporter& reporter) {
  const int r = RunConversion(strDocument, "Import.doc", WordFilterOf(6), strRtf, strTempParent, reporter, 192);
  return r < 0 ? kErrImportFailed : r;
}

int ConvertRtfToWord(const std::string& strRtf, int nFormatNumber, std::string& strDocument,
                     const std::string& strTempParent, IReporter& reporter) {
  // The number is checked before a folder is made or a program run, so an unsupported one costs
  // nothing but the message.
  const std::string filter = WordFilterOf(nFormatNumber);
  if (filter.empty()) {
    if (!reporter.IsBatchMode()) reporter.Message(reporter.StringText(kErrWordPerfectWrite), ReportIcon::Error);
    return kErrWordPerfectWrite;
  }
  const int r = RunConversion(strRtf, "Temp001.rtf", filter, strDocument, strTempParent, reporter, 193);
  return r < 0 ? kErrExportFailed : r;
}

namespace {

int ReadWord(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  std::string rtf;
  const int error = ConvertWordToRtf(std::string(source.View()), rtf, ctx.strTempFolder, ctx.Reporter());
  if (error) return error;
  // The RTF goes through the reader of Rich Text Format; its text file type chooses the layout.
  CByteSource converted(rtf);
  return g_RtfFunctions.pfnRead(converted, options, doc, ctx);
}

// The number is a template argument because the format record holds a plain function pointer with
// no room for it; each instance is a separate function.
template <int FormatNumber>
int WriteWord(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  if (WordFilterOf(FormatNumber).empty()) {
    if (!ctx.Reporter().IsBatchMode())
      ctx.Reporter().Message(ctx.Reporter().StringText(kErrWordPerfectWrite), ReportIcon::Error);
    return kErrWordPerfectWrite;
  }
  CByteSink rtf;
  // The RTF is built in a sink of its own, and the caller's sink is first written after the
  // conversion has succeeded. An error on the way therefore leaves no part of a document in it.
  if (const int error = g_RtfFunctions.pfnWrite(doc, options, rtf, ctx)) return error;
  std::string document;
  if (const int error = ConvertRtfToWord(rtf.Bytes(), FormatNumber, document, ctx.strTempFolder, ctx.Reporter()))
    return error;
  sink.Write(document);
  return 0;
}

constexpr uint32_t kWordCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_WordFunctions = {nullptr, ReadWord, WriteWord<0>, kWordCaps,
                                         FormatOpt_None};
// WordPerfect documents are read as Word ones are; there is no writer of them (file-format number 21).
const FormatFunctions g_WordPerfectFunctions = {nullptr, ReadWord, WriteWord<21>, kWordCaps,
                                                FormatOpt_None};
