// Small media made at run time by ffmpeg's lavfi sources, a private folder for them, and the output of the
// reference tools.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/CMediaCaptionStandIn.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"

namespace mediatest {

class TempDir {
public:
  TempDir() {
    static int n = 0;
    m_path = std::filesystem::temp_directory_path() /
             ("quillo-outside-" + std::to_string(getpid()) + "-" + std::to_string(++n));
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
  std::filesystem::path m_path;
};

inline std::string Shell(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// ffmpeg with the arguments (quiet, overwriting): TRUE when it succeeded.
inline bool Ffmpeg(const std::string& args) {
  return std::system(("ffmpeg -nostdin -v error -y " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Imports a media file as format id (85 the extraction, 72 MXF) through the media layer: the import's result.
inline int ImportMedia(CQuilloDoc& doc, int id, const std::string& path, int service = 0) {
  capdata::RunContext run;
  CMediaCaptionStandIn media;
  run.ctx.pMedia = &media;
  ImportOptions options;
  options.ImportFileType = id;
  options.ImportFile = path;
  options.ImportService = service;
  return capdata::Import(doc, id, std::string(), options, run);
}

// Exports the document as format id into a copy of the input video through the media layer: the export's
// result, its bytes in out and its last message in *pMessage.
inline int ExportMedia(const CQuilloDoc& doc, int id, const std::string& input, std::string& out,
                       std::string* pMessage = nullptr) {
  capdata::RunContext run;
  CMediaCaptionStandIn media;
  run.ctx.pMedia = &media;
  ExportOptions options;
  options.ExportInputFile = input;
  const int r = capdata::Export(doc, id, out, options, run);
  if (pMessage) *pMessage = run.reporter.m_strLastMessage;
  return r;
}

}  // namespace mediatest
