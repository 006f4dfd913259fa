// Small media made at run time by ffmpeg's lavfi sources, and the media calls the tests make.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/CMediaCaptionLayer.h"
#include "tests/TestFiles.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"

namespace mediatest {

// ffmpeg with the arguments (quiet, overwriting): TRUE when it succeeded.
inline bool Ffmpeg(const std::string& args) {
  return std::system(("ffmpeg -nostdin -v error -y " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Imports a media file as format id (85 the extraction, 72 MXF) through the media layer: the import's result.
inline int ImportMedia(CQuilloDoc& doc, int id, const std::string& path, int service = 0) {
  capdata::RunContext run;
  CMediaCaptionLayer media;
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
  CMediaCaptionLayer media;
  run.ctx.pMedia = &media;
  ExportOptions options;
  options.ExportInputFile = input;
  const int r = capdata::Export(doc, id, out, options, run);
  if (pMessage) *pMessage = run.reporter.m_strLastMessage;
  return r;
}

}  // namespace mediatest
