// Zip archive writer on libzip (see CZipArchive.h).
#include "platform/CZipArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

CZipArchive::~CZipArchive() { Discard(); }

bool CZipArchive::Fail(const std::string& what) {
  m_strError = what;
  return false;
}

bool CZipArchive::Open(const std::string& strPath) {
  Discard();
  m_strPath = strPath;
  int err = 0;
  m_pZip = zip_open(strPath.c_str(), ZIP_CREATE, &err);
  if (!m_pZip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return Fail(strPath + ": " + why);
  }
  return true;
}

std::string CZipArchive::BareName(std::string_view strPath) {
  const size_t slash = strPath.find_last_of('/');
  return std::string(slash == std::string_view::npos ? strPath : strPath.substr(slash + 1));
}

bool CZipArchive::AddFile(const std::string& strFile) {
  if (!m_pZip) return Fail("no archive is open");
  const std::string name = BareName(strFile);
  if (name.empty()) return Fail(strFile + ": not a file name");
  struct stat st {};
  if (::stat(strFile.c_str(), &st) != 0) return Fail(strFile + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(strFile + ": not a regular file");
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_file_create(strFile.c_str(), 0, -1, &ze);
  if (!src) {
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return Fail(strFile + ": " + why);
  }
  zip_error_fini(&ze);
  if (zip_file_add(m_pZip, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(src);
    return Fail(strFile + ": " + zip_strerror(m_pZip));
  }
  return true;
}

bool CZipArchive::AddBytes(const std::string& strName, std::string_view bytes) {
  if (!m_pZip) return Fail("no archive is open");
  if (strName.empty()) return Fail("an entry needs a name");
  // libzip frees the copy when the archive is written or dropped.
  void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!copy) return Fail("out of memory");
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  zip_source_t* src = zip_source_buffer(m_pZip, copy, bytes.size(), 1);
  if (!src) {
    std::free(copy);
    return Fail(zip_strerror(m_pZip));
  }
  if (zip_file_add(m_pZip, strName.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(src);
    return Fail(strName + ": " + zip_strerror(m_pZip));
  }
  return true;
}

int64_t CZipArchive::EntryCount() const { return m_pZip ? zip_get_num_entries(m_pZip, 0) : 0; }

namespace {

struct ProgressState {
  const std::function<void(double)>* pfn;
};

void ProgressThunk(zip_t*, double done, void* ud) {
  auto* state = static_cast<ProgressState*>(ud);
  if (state && state->pfn && *state->pfn) (*state->pfn)(done);
}

}  // namespace

bool CZipArchive::Commit(const std::function<void(double)>& progress) {
  if (!m_pZip) return Fail("no archive is open");
  ProgressState state{&progress};
  if (progress) zip_register_progress_callback_with_state(m_pZip, 0.01, ProgressThunk, nullptr, &state);
  // An archive without entries is not written at all by libzip: it would remove an older file of the name.
  if (zip_get_num_entries(m_pZip, 0) == 0) {
    Discard();
    return Fail(m_strPath + ": the archive holds no file");
  }
  if (zip_close(m_pZip) != 0) {
    std::string why = zip_strerror(m_pZip);
    zip_discard(m_pZip);
    m_pZip = nullptr;
    return Fail(m_strPath + ": " + why);
  }
  m_pZip = nullptr;
  return true;
}

void CZipArchive::Discard() {
  if (m_pZip) zip_discard(m_pZip);
  m_pZip = nullptr;
}
