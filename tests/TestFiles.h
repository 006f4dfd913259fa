// Files for tests: a scratch folder removed at the end of the test, whole-file reads and writes, the
// regenerate switch of the golden tables, and the output of a shell command line (test-side tools such as
// ffprobe or xmllint).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CAtomicFile.h"

// A scratch folder under the temporary folder, removed with everything in it at the end of the test.
class CScratchDir {
public:
  CScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillo-test-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    m_path = p ? p : "";
  }
  ~CScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  CScratchDir(const CScratchDir&) = delete;
  CScratchDir& operator=(const CScratchDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
  std::filesystem::path m_path;
};

// The whole file, or nothing when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Whether the golden tables are to be rewritten from what the program gives now (QUILLO_REGENERATE=1 in the
// environment; review the diff before committing it).
inline bool RegenerateGoldenFiles() { return std::getenv("QUILLO_REGENERATE") != nullptr; }

// What a shell command line prints on its standard output.
inline std::string ShellOutput(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Whether a shell command line succeeds (its output discarded).
inline bool ShellSucceeds(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A GStreamer pipeline (gst-launch-1.0 ARGS), bounded to a minute a run. Its MXF muxer now and then stops
// without finishing on a loaded machine, so a run that does not end in time is tried again, up to three times.
inline bool GstLaunchSucceeds(const std::string& args) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int status = std::system(("timeout -k 5 60 gst-launch-1.0 " + args + " >/dev/null 2>&1").c_str());
    if (status == 0) return true;
    // timeout exits 124 when the pipeline ran out of time (137 when it had to be killed); anything else is
    // the pipeline's own failure, which another run would not change.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 124 && WEXITSTATUS(status) != 137)) return false;
  }
  return false;
}
