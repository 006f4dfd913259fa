// The zip packager's queue and worker (see CZipQueue.h).
#include "formats/timedtext/CZipQueue.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/CZipArchive.h"

// Archives files on one worker thread while the callers go on producing more. Start resets the
// package's state and launches ThreadProc, AddFile puts paths into m_queue and wakes the worker
// through m_cv, and Stop sets the end flags, joins the thread and reports the outcome. Queue,
// flags and result lists are shared under m_lock, while the open archive, its path and the files
// to delete are locals of ThreadProc. The worker answers through m_cvIdle, which direct additions
// and WaitIdle wait on. Destruction stops without dropping, so it blocks until the waiting files
// are archived.
CZipQueue::~CZipQueue() { Stop(false); }

std::string CZipQueue::BaseNameOf(const std::string& strArchivePath) {
  const size_t slash = strArchivePath.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Four characters of extension and at least one of name must follow the last slash: "out/.zip"
  // is rejected, while "out/Show.ZIP" gives "out/Show", folder included.
  if (strArchivePath.size() < nameStart + 5) return {};  // a name before ".zip"
  std::string tail = strArchivePath.substr(strArchivePath.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  if (tail != ".zip") return {};
  return strArchivePath.substr(0, strArchivePath.size() - 4);
}

bool CZipQueue::Start(const ZipQueueSettings& settings, const std::string& strArchivePath,
                      const std::string& strPackageFolder) {
  // Called before m_lock is taken: Stop locks the same non-recursive mutex, and the old worker
  // needs it to finish.
  Stop(true);
  if (strArchivePath.empty()) return false;
  std::lock_guard<std::mutex> g(m_lock);
  m_settings = settings;
  if (m_settings.nFilesPerMultiZip < 1) m_settings.nFilesPerMultiZip = 1;
  m_strArchivePath = strArchivePath;
  m_strBaseName = BaseNameOf(strArchivePath);
  m_strPackageFolder.clear();
  if (!strPackageFolder.empty()) {
    // InPackageFolder compares paths as strings, so the folder is stored in the canonical form
    // that it also gives the files' parents; if that fails the path is kept as given.
    std::error_code ec;
    auto canon = std::filesystem::weakly_canonical(strPackageFolder, ec);
    m_strPackageFolder = ec ? strPackageFolder : canon.string();
  }
  m_queue.clear();
  m_bStop = m_bDrop = m_bBusy = m_bFailed = false;
  // Tickets are handed out from 1, so a done value of 0 matches no waiting caller.
  m_nNextTicket = m_nTicketDone = 0;
  m_nDone = 0;
  m_strError.clear();
  m_skipped.clear();
  m_archives.clear();
  try {
    // The settings and paths above must be set by now, as the worker reads them without the lock.
    // Its first lock waits until this method returns.
    m_worker = std::thread(&CZipQueue::ThreadProc, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool CZipQueue::AddFile(const std::string& strPath, bool bQueued) {
  if (strPath.empty()) return false;
  std::unique_lock<std::mutex> g(m_lock);
  if (!m_worker.joinable() || m_bStop) return false;
  const int ticket = ++m_nNextTicket;
  Item item{strPath, bQueued, ticket};
  // Direct additions go ahead of the files still waiting.
  if (bQueued)
    m_queue.push_back(std::move(item));
  else
    m_queue.push_front(std::move(item));
  m_cv.notify_all();
  if (bQueued) return true;
  // Waiting releases m_lock, which lets the worker take the item; it sets the ticket and its
  // result together under the lock.
  m_cvIdle.wait(g, [&] { return m_nTicketDone == ticket || !m_worker.joinable(); });
  return m_nTicketDone == ticket && m_bTicketOk;
}

int CZipQueue::GetCount() const {
  std::lock_guard<std::mutex> g(m_lock);
  return static_cast<int>(m_queue.size());
}

bool CZipQueue::WaitIdle(int nMs) const {
  std::unique_lock<std::mutex> g(m_lock);
  // An empty queue is not enough, because the worker may still be adding the last file it took or
  // writing a full archive.
  auto idle = [&] { return m_queue.empty() && !m_bBusy; };
  if (nMs <= 0) {
    m_cvIdle.wait(g, idle);
    return true;
  }
  return m_cvIdle.wait_for(g, std::chrono::milliseconds(nMs), idle);
}

bool CZipQueue::Stop(bool bDrop) {
  {
    // The lock ends with this block, before the join: the worker needs it to wake and leave its
    // loop, so joining while holding it would deadlock.
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_worker.joinable()) return true;
    m_bStop = true;
    m_bDrop = bDrop;
    m_cv.notify_all();
  }
  m_worker.join();
  std::lock_guard<std::mutex> g(m_lock);
  m_queue.clear();
  m_cvIdle.notify_all();
  return !m_bFailed;
}

void CZipQueue::RemoveAll() {
  std::lock_guard<std::mutex> g(m_lock);
  m_queue.clear();
  m_cvIdle.notify_all();
}

std::vector<std::string> CZipQueue::ArchivesWritten() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_archives;
}

std::vector<std::string> CZipQueue::Skipped() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_skipped;
}

std::string CZipQueue::LastError() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_strError;
}

// Matches files lying directly in the folder: for /tmp/p, /tmp/p/a.png matches but
// /tmp/p/sub/a.png does not. A path that cannot be resolved counts as outside, so its file is
// kept.
bool CZipQueue::InPackageFolder(const std::string& strPath) const {
  if (m_strPackageFolder.empty()) return false;
  std::error_code ec;
  const auto parent = std::filesystem::weakly_canonical(std::filesystem::path(strPath), ec).parent_path();
  return !ec && parent.string() == m_strPackageFolder;
}

void CZipQueue::ThreadProc() {
  CZipArchive archive;
  std::string path = m_strArchivePath;  // worker-owned from here on
  int counter = 1;
  int inArchive = 0;          // queued files in the current archive
  std::vector<std::string> toDelete;

  auto fail = [&](const std::string& why) {
    std::lock_guard<std::mutex> g(m_lock);
    m_bFailed = true;
    // The first failure's text is kept; later ones still leave m_bFailed set.
    if (m_strError.empty()) m_strError = why;
  };
  // Writes the current archive and deletes its package files.
  auto finishArchive = [&]() {
    if (!archive.IsOpen()) return;
    if (!archive.Commit()) {
      fail(archive.LastError());
    } else {
      {
        std::lock_guard<std::mutex> g(m_lock);
        m_archives.push_back(path);
      }
      // Deleting waits for a successful Commit, so a failed archive leaves its source files on
      // disk.
      for (const std::string& f : toDelete) ::unlink(f.c_str());
    }
    toDelete.clear();
  };

  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> g(m_lock);
      m_bBusy = false;
      m_cvIdle.notify_all();
      m_cv.wait(g, [&] { return !m_queue.empty() || m_bStop; });
      // A plain stop keeps looping until the queue is empty; a dropping stop leaves at once with
      // items still queued, which Stop clears after the join.
      if (m_bStop && (m_bDrop || m_queue.empty())) break;
      item = std::move(m_queue.front());
      m_queue.pop_front();
      m_bBusy = true;
    }
    bool ok = true;
    // The archive is opened when a file arrives, so a package without files creates none.
    if (!archive.IsOpen() && !archive.Open(path)) {
      fail(archive.LastError());
      ok = false;
    }
    if (ok && !archive.AddFile(item.strPath)) {
      // The file is left out and the package goes on without it.
      std::lock_guard<std::mutex> g(m_lock);
      m_skipped.push_back(archive.LastError());
      ok = false;
    }
    if (ok && item.bQueued && InPackageFolder(item.strPath)) toDelete.push_back(item.strPath);
    if (ok) ++m_nDone;
    if (!item.bQueued) {
      std::lock_guard<std::mutex> g(m_lock);
      m_nTicketDone = item.nTicket;
      m_bTicketOk = ok;
      m_cvIdle.notify_all();
      continue;
    }
    if (!ok) continue;
    // Reached by queued files that were added; direct and skipped ones have left through the
    // continues above. With a limit of 200, the 200th such file closes the archive and the next
    // path ends in "_2.zip".
    ++inArchive;
    if (m_settings.bEnaMultiZip && inArchive >= m_settings.nFilesPerMultiZip && !m_strBaseName.empty()) {
      finishArchive();
      ++counter;
      path = m_strBaseName + "_" + std::to_string(counter) + ".zip";
      inArchive = 0;
    }
  }
  finishArchive();
  std::lock_guard<std::mutex> g(m_lock);
  m_bBusy = false;
  m_cvIdle.notify_all();
}
