// Zip archive writer on libzip (see CZipArchive.h).
#include "platform/CZipArchive.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// libzip is loaded when the first archive is opened: most runs of the program (every text conversion among
// them) write none, and the library brings its compression and TLS libraries with it. Only the calls the
// writer makes are looked up.
#define QUILLO_ZIP_CALLS(X)                                                                                    \
  X(zip_open) X(zip_error_init) X(zip_error_init_with_code) X(zip_error_strerror) X(zip_error_fini)             \
  X(zip_source_file_create) X(zip_source_buffer) X(zip_source_free) X(zip_file_add) X(zip_strerror)             \
  X(zip_get_num_entries) X(zip_register_progress_callback_with_state) X(zip_close) X(zip_discard)

// Each member takes its type from the zip.h declaration. decltype does not evaluate its operand,
// so the program needs no link-time reference to libzip.
struct ZipCalls {
#define QUILLO_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
  QUILLO_ZIP_CALLS(QUILLO_ZIP_MEMBER)
#undef QUILLO_ZIP_MEMBER
  std::string strLoadError;  // empty when every call was found
};

constexpr const char* kZipLibrary = "libzip.so.4";

// The static is initialised once, on the first call, so a failed load is remembered and not tried
// again. The library handle is never closed, which keeps the pointers valid until the program
// ends.
const ZipCalls& Zip() {
  static const ZipCalls calls = [] {
    ZipCalls c;
    void* lib = ::dlopen(kZipLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = ::dlerror();
      c.strLoadError = why ? why : kZipLibrary;
      return c;
    }
// Lookups stop at the first missing name, so strLoadError names that one and the later pointers
// stay null. Open checks the text before it uses any pointer.
#define QUILLO_ZIP_LOOKUP(name)                                                                       \
  if (c.strLoadError.empty() && !(c.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)))) \
    c.strLoadError = std::string(kZipLibrary) + ": " #name " is missing";
    QUILLO_ZIP_CALLS(QUILLO_ZIP_LOOKUP)
#undef QUILLO_ZIP_LOOKUP
    return c;
  }();
  return calls;
}

}  // namespace

// Discard calls Zip() only when an archive is open, so an object that was never opened does not
// load the library.
CZipArchive::~CZipArchive() { Discard(); }

// Returns FALSE so that callers can fail in one statement. Successes do not clear the text, so it
// is meaningful only after a call that returned FALSE.
bool CZipArchive::Fail(const std::string& what) {
  m_strError = what;
  return false;
}

bool CZipArchive::Open(const std::string& strPath) {
  // An archive still open from an earlier Open is dropped without being written.
  Discard();
  m_strPath = strPath;
  const ZipCalls& z = Zip();
  if (!z.strLoadError.empty()) return Fail(strPath + ": " + z.strLoadError);
  int err = 0;
  m_pZip = z.zip_open(strPath.c_str(), ZIP_CREATE, &err);
  if (!m_pZip) {
    // zip_open gives only a number on failure. The text belongs to the error object, so it is
    // copied before zip_error_fini releases it.
    zip_error_t ze;
    Zip().zip_error_init_with_code(&ze, err);
    std::string why = Zip().zip_error_strerror(&ze);
    Zip().zip_error_fini(&ze);
    return Fail(strPath + ": " + why);
  }
  return true;
}

// "a/b.txt" gives "b.txt" and a path without a slash is kept whole; "a/" gives an empty name,
// which AddFile refuses.
std::string CZipArchive::BareName(std::string_view strPath) {
  const size_t slash = strPath.find_last_of('/');
  return std::string(slash == std::string_view::npos ? strPath : strPath.substr(slash + 1));
}

bool CZipArchive::AddFile(const std::string& strFile) {
  if (!m_pZip) return Fail("no archive is open");
  const std::string name = BareName(strFile);
  if (name.empty()) return Fail(strFile + ": not a file name");
  // stat follows symbolic links, so a link to a regular file is accepted. Checking here reports a
  // missing file or a folder now rather than at Commit.
  struct stat st {};
  if (::stat(strFile.c_str(), &st) != 0) return Fail(strFile + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(strFile + ": not a regular file");
  zip_error_t ze;
  Zip().zip_error_init(&ze);
  // Start 0 and length -1 stand for the whole file.
  zip_source_t* src = Zip().zip_source_file_create(strFile.c_str(), 0, -1, &ze);
  if (!src) {
    std::string why = Zip().zip_error_strerror(&ze);
    Zip().zip_error_fini(&ze);
    return Fail(strFile + ": " + why);
  }
  Zip().zip_error_fini(&ze);
  // A successful add hands the source to the archive; after a failed one it is still ours and must
  // be freed.
  if (Zip().zip_file_add(m_pZip, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    Zip().zip_source_free(src);
    return Fail(strFile + ": " + Zip().zip_strerror(m_pZip));
  }
  return true;
}

bool CZipArchive::AddBytes(const std::string& strName, std::string_view bytes) {
  if (!m_pZip) return Fail("no archive is open");
  if (strName.empty()) return Fail("an entry needs a name");
  // libzip frees the copy when the archive is written or dropped.
  void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
  // At least one byte is requested above because malloc(0) may return null, which would look like
  // running out of memory for an empty entry.
  if (!copy) return Fail("out of memory");
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  // The final 1 makes the source own the copy. If creating the source fails, the copy is still
  // ours to free; afterwards zip_source_free releases both.
  zip_source_t* src = Zip().zip_source_buffer(m_pZip, copy, bytes.size(), 1);
  if (!src) {
    std::free(copy);
    return Fail(Zip().zip_strerror(m_pZip));
  }
  if (Zip().zip_file_add(m_pZip, strName.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    Zip().zip_source_free(src);
    return Fail(strName + ": " + Zip().zip_strerror(m_pZip));
  }
  return true;
}

int64_t CZipArchive::EntryCount() const { return m_pZip ? Zip().zip_get_num_entries(m_pZip, 0) : 0; }

namespace {

struct ProgressState {
  const std::function<void(double)>* pfn;
};

// Bridges libzip's C callback to the std::function; the user pointer carries the ProgressState set
// up in Commit.
void ProgressThunk(zip_t*, double done, void* ud) {
  auto* state = static_cast<ProgressState*>(ud);
  if (state && state->pfn && *state->pfn) (*state->pfn)(done);
}

}  // namespace

bool CZipArchive::Commit(const std::function<void(double)>& progress) {
  if (!m_pZip) return Fail("no archive is open");
  // libzip keeps a pointer to this local, which is sound because every path below closes or
  // discards the archive before returning.
  ProgressState state{&progress};
  // 0.01 is the smallest advance between two reports, so the callback runs about a hundred times
  // at most.
  if (progress) Zip().zip_register_progress_callback_with_state(m_pZip, 0.01, ProgressThunk, nullptr, &state);
  // An archive without entries is not written at all by libzip: it would remove an older file of the name.
  if (Zip().zip_get_num_entries(m_pZip, 0) == 0) {
    Discard();
    return Fail(m_strPath + ": the archive holds no file");
  }
  // Files added by AddFile are read here, so one that has vanished since then makes the commit
  // fail.
  if (Zip().zip_close(m_pZip) != 0) {
    // A failed zip_close leaves the archive allocated, so it must be discarded. The error text
    // lives inside it and is copied first.
    std::string why = Zip().zip_strerror(m_pZip);
    Zip().zip_discard(m_pZip);
    m_pZip = nullptr;
    return Fail(m_strPath + ": " + why);
  }
  // A successful zip_close has freed the archive; clearing the pointer keeps the destructor from
  // discarding it again.
  m_pZip = nullptr;
  return true;
}

// Path and error text are kept, so Commit can still name the path after discarding. Repeated calls
// do nothing.
void CZipArchive::Discard() {
  if (m_pZip) Zip().zip_discard(m_pZip);
  m_pZip = nullptr;
}
