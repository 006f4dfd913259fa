// The zip packager of the web caption exports: a worker thread adds the files an export finishes to the
// package's archive while the export writes the next one, and with multi-part archives starts a further
// archive (name_2.zip, name_3.zip ...) after a set number of files. The worker owns the archive; an archive
// is written when it is full or when the package ends, and only then are its files deleted, and only files
// of the package's own folder. A file that cannot be added (gone, unreadable, not a regular file) is skipped
// and named in Skipped(); the rest of the package is archived. An archive that cannot be written fails the
// package.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ZipQueueSettings {
  int nFilesPerMultiZip = 200;  // FilesPerMultiZip (below 1 counts as 1)
  bool bEnaMultiZip = true;     // EnaMultiZip
};

class CZipQueue {
public:
  CZipQueue() = default;
  ~CZipQueue();  // stops a running worker (its archive is written)
  CZipQueue(const CZipQueue&) = delete;
  CZipQueue& operator=(const CZipQueue&) = delete;

  // Begins a package: the first archive's path, and the folder whose files the worker deletes once they
  // are archived (empty: none is deleted). A running package is stopped first. TRUE when the worker runs.
  bool Start(const ZipQueueSettings& settings, const std::string& strArchivePath, const std::string& strPackageFolder);
  // Queued: the worker archives the file (and deletes it when it lies in the package folder). Direct: the
  // file goes into the current archive before the queued ones, is never deleted and does not count towards
  // the files per archive; the call waits for it. FALSE for an empty path, no running package, or (direct)
  // a file that could not be added.
  bool AddFile(const std::string& strPath, bool bQueued);
  // Paths waiting in the queue (a file the worker has taken no longer counts).
  int GetCount() const;
  // Files archived so far in this package.
  int GetDone() const { return m_nDone.load(); }
  // Blocks until the queue is empty and the worker idle, or until `nMs` passed (0: wait as long as it
  // takes); TRUE when it is.
  bool WaitIdle(int nMs) const;
  // Ends the package: with bDrop the waiting paths are dropped (their files stay), otherwise the worker
  // archives them first; the current archive is then written. TRUE when every archive was written (files
  // skipped on the way do not fail it). TRUE at once when no package runs.
  bool Stop(bool bDrop = false);
  void RemoveAll();

  // The archives written so far and the last failure.
  std::vector<std::string> ArchivesWritten() const;
  std::string LastError() const;
  // The files the package skipped, each with its reason ("path: why"), in the order met.
  std::vector<std::string> Skipped() const;
  bool IsRunning() const { return m_worker.joinable(); }

  // The name stem of the roll-over archives: the path without a ".zip" (any case) that ends its file name;
  // empty when the file name does not end so (such a package never rolls over).
  static std::string BaseNameOf(const std::string& strArchivePath);

private:
  struct Item {
    std::string strPath;
    bool bQueued = true;
    int nTicket = 0;
  };
  void ThreadProc();
  bool InPackageFolder(const std::string& strPath) const;

  mutable std::mutex m_lock;
  mutable std::condition_variable m_cv;      // the worker waits here for files and the stop
  mutable std::condition_variable m_cvIdle;  // callers wait here for the worker
  std::deque<Item> m_queue;
  bool m_bStop = false;
  bool m_bDrop = false;
  bool m_bBusy = false;
  bool m_bFailed = false;
  int m_nNextTicket = 0;
  int m_nTicketDone = 0;
  bool m_bTicketOk = false;
  std::atomic<int> m_nDone{0};
  std::string m_strError;
  std::vector<std::string> m_skipped;
  std::vector<std::string> m_archives;

  // Worker side (set before the thread starts).
  ZipQueueSettings m_settings;
  std::string m_strArchivePath;
  std::string m_strBaseName;
  std::string m_strPackageFolder;
  std::thread m_worker;
};
