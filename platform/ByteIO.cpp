// The spooling byte sink and the output path libraries write (see ByteIO.h).
#include "platform/ByteIO.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CAtomicFile.h"
#include "platform/Folders.h"

// Gathers a writer's output and turns it into a file. Until SpoolTo() succeeds the bytes stay in
// memory; after it, SpoolHeld() and SpoolDirect() move them to the save's temporary file, and
// SaveAs() writes the rest and commits. Writing reports no errors: a failed spool write is only
// remembered, and SaveAs() then refuses to commit. CSinkOutputPath offers the same output to code
// that needs a path.
CByteSink::CByteSink() = default;
CByteSink::~CByteSink() = default;

bool CByteSink::SpoolTo(const std::string& strTarget, std::string* pError) {
  auto file = std::make_unique<CAtomicFile>();
  m_strPipeWithoutReader.clear();
  if (!file->Open(strTarget)) {
    if (pError) *pError = file->LastError();
    // The pipe had its wait for a reader; the save reports this failure rather than waiting again.
    struct stat st {};
    if (::stat(strTarget.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      m_strPipeWithoutReader = strTarget;
      m_strPipeError = file->LastError();
    }
    return false;
  }
  m_pSpool = std::move(file);
  m_bSpoolFailed = false;
  // Bytes written before spooling began go to the file first, which keeps the output in order.
  if (!m_bytes.empty()) SpoolHeld();
  return true;
}

// The size moves from m_bytes to m_nSpooled, so Size() gives the same total before and after.
void CByteSink::SpoolHeld() {
  if (!m_pSpool->Write(m_bytes)) m_bSpoolFailed = true;
  m_nSpooled += m_bytes.size();
  m_bytes.clear();
}

void CByteSink::SpoolDirect(const void* data, size_t n) {
  // With 200000 bytes held and 100000 arriving, the sum passes the block of 262144: the held bytes
  // go first, then the new ones straight from the caller's buffer.
  if (!m_bytes.empty()) SpoolHeld();
  if (!m_pSpool->Write(data, n)) m_bSpoolFailed = true;
  m_nSpooled += n;
}

std::string CByteSink::SpoolPath() const {
  if (!m_pSpool || m_pSpool->WritesThrough()) return {};
  return m_pSpool->TempPath();
}

bool CByteSink::SaveAs(const std::string& strPath, std::string* pError) {
  if (!m_pSpool && !m_strPipeWithoutReader.empty() && strPath == m_strPipeWithoutReader) {
    if (pError) *pError = m_strPipeError;
    return false;
  }
  if (!m_pSpool) return CAtomicFile::SaveWholeFile(strPath, m_bytes, pError);
  // Taken out of the member, so the sink no longer spools whatever the result.
  std::unique_ptr<CAtomicFile> file = std::move(m_pSpool);
  bool ok = file->TargetPath() == strPath;
  if (!ok && pError) *pError = "the output was spooled for another file";
  if (ok && !m_bytes.empty()) {
    ok = file->Write(m_bytes);
    m_nSpooled += m_bytes.size();
    m_bytes.clear();
  }
  ok = ok && !m_bSpoolFailed;
  // Must come before Commit(), which decides there whether to flush.
  if (!m_bFlush) file->CommitWithoutFlush();
  if (ok && !file->Commit()) ok = false;
  if (!ok) {
    if (pError && pError->empty()) *pError = file->LastError().empty() ? "cannot write the file" : file->LastError();
    file->Abandon();
  }
  return ok;
}

CSinkOutputPath::CSinkOutputPath(CByteSink& sink, const std::string& strTempFolder) : m_sink(sink) {
  m_strPath = sink.SpoolPath();
  if (!m_strPath.empty()) return;
  std::string base = strTempFolder.empty() ? GetSystemTempFolder() : strTempFolder;
  // "/tmp/" gives "/tmp/quillo-out-XXXXXX"; the X's are then replaced in place by the folder's
  // real name.
  if (!base.empty() && base.back() == '/') base.pop_back();
  std::string pattern = base + "/quillo-out-XXXXXX";
  if (!MakeSignalCleanedFolder(pattern, m_nSignalSlot)) {
    m_strError = std::string("cannot make a temporary folder in ") + base + ": " + std::strerror(errno);
    return;
  }
  m_strFolder = pattern;
  m_strPath = m_strFolder + "/output";
}

CSinkOutputPath::~CSinkOutputPath() {
  if (m_strFolder.empty()) return;
  ::unlink(m_strPath.c_str());
  ::rmdir(m_strFolder.c_str());
  // Released last, so a signal during the removal still finds the folder registered.
  ReleaseSignalCleanup(m_nSignalSlot);
}

bool CSinkOutputPath::Finish() {
  if (m_strFolder.empty()) return Ready();
  std::FILE* in = std::fopen(m_strPath.c_str(), "rb");
  if (!in) {
    m_strError = "cannot open " + m_strPath + ": " + std::strerror(errno);
    return false;
  }
  std::string block(size_t(1) << 20, '\0');
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) m_sink.Write(block.data(), n);
  // fread gives 0 at the end and on an error alike; only ferror tells them apart, and it must be
  // asked before fclose.
  const bool ok = !std::ferror(in);
  std::fclose(in);
  if (!ok) m_strError = "cannot read " + m_strPath;
  return ok;
}
