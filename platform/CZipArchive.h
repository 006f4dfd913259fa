// The program's zip archive writer (libzip, loaded when the first archive is opened): files are added under
// their bare file names, an existing archive keeps its entries, and nothing reaches the archive's path until
// Commit(), which writes the whole archive under a temporary name beside it and renames it into place. An
// archive that is discarded or destroyed without a commit leaves an older archive of that name as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct zip;

class CZipArchive {
public:
  CZipArchive() = default;
  ~CZipArchive();  // discards an archive that was not committed
  CZipArchive(const CZipArchive&) = delete;
  CZipArchive& operator=(const CZipArchive&) = delete;

  // Opens the archive at the path (UTF-8), created when it does not exist. FALSE with LastError().
  bool Open(const std::string& strPath);
  bool IsOpen() const { return m_pZip != nullptr; }
  const std::string& Path() const { return m_strPath; }

  // Adds a file under its bare name (an entry of that name is replaced). The file must be a readable
  // regular file; its bytes are read when the archive is committed, so it must stay until then.
  bool AddFile(const std::string& strFile);
  // Adds bytes held in memory as an entry of the name; the archive keeps its own copy.
  bool AddBytes(const std::string& strName, std::string_view bytes);
  // Number of entries, old and new.
  int64_t EntryCount() const;

  // Writes the archive and renames it over the path. `progress` (0.0 to 1.0) is called while it is written.
  // FALSE with LastError() when anything failed; the path then keeps what it held before.
  bool Commit(const std::function<void(double)>& progress = {});
  // Drops the archive without writing anything.
  void Discard();

  const std::string& LastError() const { return m_strError; }

  // The bare file name of a path (what an entry is called).
  static std::string BareName(std::string_view strPath);

private:
  bool Fail(const std::string& what);

  zip* m_pZip = nullptr;
  std::string m_strPath;
  std::string m_strError;
};
