// Web caption export packages and escaping (see WebPackage.h).
#include "formats/timedtext/WebPackage.h"

#include <sys/stat.h>

#include <filesystem>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

// Delivers the files of a web export either into a folder or into a zip package, and supplies the
// name and text conversions around it. CWebPackageOutput::Begin chooses the way by creating
// `m_pPackage` or leaving it null; WriteFile, IncludeMedia and Finish test that pointer, so Begin
// comes first and Finish last. A package gathers its written files in a temporary folder and hands
// paths to a queue, while the folder way goes through `m_files` and ends with a commit.
bool CZipPackage::Start(const std::string& strArchivePath, const ExportOptions& options,
                        const std::string& strTempParent) {
  if (!m_folder.Create(strTempParent)) return false;
  ZipQueueSettings settings;
  settings.nFilesPerMultiZip = options.FilesPerMultiZip;
  settings.bEnaMultiZip = options.EnaMultiZip != 0;
  return m_queue.Start(settings, strArchivePath, m_folder.Path());
}

// Waits in short steps until the queue is idle, so that progress and the Escape key are served in
// between. With `bNoWait` the loop is not entered and the queue is stopped at once with the drop
// flag, just as after a confirmed abort.
bool CZipPackage::Finish(bool bNoWait, IReporter& reporter) {
  // Taken once before the loop, as the progress shown is this count minus what is still queued.
  const int total = m_queue.GetCount();
  reporter.DiscardEscape();  // a press from before the packing does not count
  const bool shown = reporter.BeginProgress(0, total, 194);
  bool drop = bNoWait;
  while (!drop && !m_queue.WaitIdle(100)) {
    if (shown) reporter.StepProgress(total - m_queue.GetCount());
    if (reporter.EscapeAbort("Abort ZIP file creation ?")) drop = true;
  }
  const bool ok = m_queue.Stop(drop);
  reporter.EndProgress();
  // Files left out are only warned about; the result depends on Stop alone.
  for (const std::string& skipped : m_queue.Skipped())
    reporter.Message("Left out of the zip package: " + skipped, ReportIcon::Warning);
  if (!ok) reporter.Message("The zip package could not be written: " + m_queue.LastError(), ReportIcon::Error);
  return ok;
}

bool CWebPackageOutput::Begin(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx,
                              bool bZip) {
  if (bZip) {
    m_pPackage = std::make_unique<CZipPackage>();
    if (!m_pPackage->Start(options.ExportFile, options, ctx.strTempFolder)) {
      // Dropping the package after a failed start keeps a half-started one from being used by
      // later calls.
      m_pPackage.reset();
      return false;
    }
    m_strFolder = m_pPackage->Folder();
    return true;
  }
  // The folder is looked for in the options, then in the document, then beside the export file,
  // and is finally the current directory.
  std::string folder = options.ExportFolder;
  if (folder.empty()) folder = Utf16ToUtf8(doc.GetExportFolder());
  if (folder.empty()) {
    // An empty export folder is the output's own folder.
    folder = std::filesystem::path(options.ExportFile).parent_path().string();
    if (folder.empty()) folder = ".";
  }
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // Trailing separators are gone by now, except that a lone "/" stays, since removing it would
  // leave no path.
  m_strFolder = folder;
  return m_files.Begin(folder);
}

// In a package the file must be completely saved in the temporary folder before its path is
// queued.
bool CWebPackageOutput::WriteFile(const std::string& strName, std::string_view bytes) {
  if (!m_pPackage) return m_files.Add(strName, bytes);
  const std::string path = PathOf(strName);
  if (!CAtomicFile::SaveWholeFile(path, bytes)) return false;
  return m_pPackage->Add(path, true);
}

bool CWebPackageOutput::IncludeMedia(const std::string& strSource) {
  // A package takes the media from where it lies; no copy is made in the temporary folder.
  if (m_pPackage) return m_pPackage->Add(strSource, false);
  const std::string name = BareFileName(strSource);
  if (name.empty()) return false;
  const std::string target = PathOf(name);
  std::error_code ec;
  // Media already lying in the export folder is the target itself, so it counts as included and is
  // not rewritten. An error in either check gives false and leads to the ordinary copy.
  if (std::filesystem::exists(target, ec) && std::filesystem::equivalent(strSource, target, ec)) return true;
  std::string bytes;
  if (!ReadWholeFile(strSource, bytes)) return false;
  return m_files.Add(name, bytes);
}

bool CWebPackageOutput::Finish(bool bNoWait, IReporter& reporter) {
  // An output that never began has nothing to commit and counts as success.
  if (!m_pPackage) return !m_files.IsBegun() || m_files.Commit();
  const bool ok = m_pPackage->Finish(bNoWait, reporter);
  m_pPackage.reset();
  return ok;
}

// Accepts both kinds of separator on every platform. A path ending in one, or naming "." or "..",
// gives an empty name, which IncludeMedia refuses.
std::string BareFileName(std::string_view strPath) {
  const size_t cut = strPath.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? strPath : strPath.substr(cut + 1));
  if (name == "." || name == "..") name.clear();
  return name;
}

// Both quote characters are replaced, so the result fits attribute values in either style. Bytes
// of multi-byte UTF-8 characters pass unchanged.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string JsStringEscape(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Without the cast a signed char of 0x80 or more would be negative, count as a control
    // character and index `kHex` out of range.
    const unsigned char u = static_cast<unsigned char>(c);
    // Quotes and backslashes would end the string; "<", ">" and "&" could end the script element or be
    // read as markup; control characters have no place in a one-line string.
    if (c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c == '/' || u < 0x20) {
      // Two hex digits per byte: '<' becomes a backslash followed by x3C.
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The target is code page 1252, whatever the system's own code page is.
std::string Utf8ToAnsiBytes(std::string_view text) { return Utf16ToCp1252(Utf8ToUtf16(text)); }

// Expects lines ending in LF alone; a CR already present is kept, and the LF behind it would get
// another.
std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}
