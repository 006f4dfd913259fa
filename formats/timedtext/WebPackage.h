// What the web caption exports share: the package their files go into (a zip archive through the zip
// packager, or the export folder), copies of the video and audio files, and the escaping of text for the
// places it lands (HTML text and attributes, JavaScript strings, SAMI and RealText markup).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/common/CPrivateTempFolder.h"
#include "formats/timedtext/CZipQueue.h"
#include "platform/CAtomicFile.h"

class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct FormatContext;

// The document's zip operations for one export package: the files are written into a private temporary
// folder and handed to the package's zip queue, which archives them and deletes them.
class CZipPackage {
public:
  // Makes the package folder under strTempParent (the system's temporary folder when empty) and starts the
  // queue on the archive path with the multi-archive settings of the export options.
  bool Start(const std::string& strArchivePath, const ExportOptions& options, const std::string& strTempParent);
  const std::string& Folder() const { return m_folder.Path(); }
  bool Add(const std::string& strPath, bool bQueued) { return m_queue.AddFile(strPath, bQueued); }
  // Waits for the worker with the progress "Creating ZIP File" over the files waiting (unless bNoWait, or
  // the operator answers Yes to "Abort ZIP file creation ?" after Escape, which drops the rest), then ends the
  // package. TRUE when every file went into an archive that was written.
  bool Finish(bool bNoWait, IReporter& reporter);
  const CZipQueue& Queue() const { return m_queue; }

private:
  CPrivateTempFolder m_folder;  // outlives the queue (members go in reverse order)
  CZipQueue m_queue;
};

// Where one web export writes: the package folder in zip mode, otherwise the export folder.
class CWebPackageOutput {
public:
  // Zip mode when bZip: starts the package on ExportFile. Otherwise the folder is ExportFolder, else the
  // program's export folder, else the output path's folder. FALSE when the package cannot be started.
  bool Begin(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx, bool bZip);
  bool IsZip() const { return m_pPackage != nullptr; }
  const std::string& Folder() const { return m_strFolder; }
  // Writes a generated file: in zip mode into the package folder and queued; in folder mode into the package
  // of the folder's files, which replace the old ones together at Finish(). FALSE when it could not be written.
  bool WriteFile(const std::string& strName, std::string_view bytes);
  // A video or audio file: added to the archive as it stands (zip mode) or copied into the folder with the
  // package, skipped when the folder already holds it (a copy onto itself). FALSE when it failed.
  bool IncludeMedia(const std::string& strSource);
  // Zip mode: the package's end (see CZipPackage::Finish). Folder mode: every file written moves into place,
  // unless one failed to be written (then none does and every old file stays).
  bool Finish(bool bNoWait, IReporter& reporter);
  std::string PathOf(const std::string& strName) const { return m_strFolder + "/" + strName; }
  // Why a file of the folder's package could not be written (its path and the system's reason); empty when
  // none failed.
  const std::string& WriteError() const { return m_files.LastError(); }

private:
  std::unique_ptr<CZipPackage> m_pPackage;
  std::string m_strFolder;
  CAtomicFileSet m_files;  // folder mode
};

// The bare file name of a path (either separator), reduced to a safe name: no folder part, and "." or ".."
// become empty.
std::string BareFileName(std::string_view strPath);

// Text escaped for HTML and XML text and attributes: & < > " '.
std::string HtmlEscape(std::string_view text);
// Text escaped for a double- or single-quoted JavaScript string inside an HTML script element.
std::string JsStringEscape(std::string_view text);
// A UTF-8 text (options, file names) as Windows-1252 bytes, one per character ('?' where it has none).
std::string Utf8ToAnsiBytes(std::string_view text);
// Text with every "\n" written as CR LF, as the exports' text files hold their lines.
std::string ToCrLf(std::string_view text);
