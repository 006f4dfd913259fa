// Small media made at run time by ffmpeg's lavfi sources, and the media calls the tests make.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// A cue of an SRT text: its start in seconds and its text (lines joined by blanks, tags and the decoder's
// hard spaces taken out).
struct SrtCue {
  double dStart = 0;
  std::string strText;
};

inline std::vector<SrtCue> SrtCues(const std::string& srt) {
  std::vector<SrtCue> cues;
  std::istringstream in(srt);
  std::string line;
  bool bText = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    unsigned h, m, s, ms;
    if (std::sscanf(line.c_str(), "%u:%u:%u,%u -->", &h, &m, &s, &ms) == 4 && line.find("-->") != std::string::npos) {
      cues.push_back({((h * 60.0 + m) * 60.0 + s) + ms / 1000.0, {}});
      bText = true;
      continue;
    }
    if (line.empty()) {
      bText = false;
      continue;
    }
    if (!bText || cues.empty()) continue;
    std::string plain;
    bool bTag = false;
    for (char c : line) {
      if (c == '<' || c == '{') bTag = true;
      if (!bTag) plain.push_back(c);
      if (c == '>' || c == '}') bTag = false;
    }
    for (size_t at = plain.find("\\h"); at != std::string::npos; at = plain.find("\\h")) plain.replace(at, 2, " ");
    std::string& t = cues.back().strText;
    std::istringstream words(plain);
    for (std::string w; words >> w;) t += (t.empty() ? "" : " ") + w;
  }
  return cues;
}

// The captions FFmpeg's 608 decoder reads from field 1 of a movie's video (A/53 cc_data) or of its first
// caption track (bTrack) as SRT cues; bDefaultField: the decoder as users run it first, without -data_field
// (it latches onto the first field it meets).
inline std::vector<SrtCue> FfmpegCaptions(const std::string& path, bool bTrack = false, bool bDefaultField = false) {
  const std::string cmd =
      bTrack ? "ffmpeg -nostdin -v error -i '" + path + "' -map 0:s:0 -f srt -"
             : "ffmpeg -nostdin -v error " + std::string(bDefaultField ? "" : "-data_field first ") +
                   "-f lavfi -i \"movie='" + path + "'[out0+subcc]\" -map 0:s -c:s srt -f srt -";
  return SrtCues(ShellOutput(cmd));
}

// Sets 3:2 pulldown on a 23.976p stream coded without B pictures: 29.97 in the sequence header, an
// interlaced sequence, and top_field_first / repeat_first_field cycling (1,1) (0,0) (0,1) (1,0).
inline std::string SoftPulldown(std::string b) {
  int picture = 0;
  for (size_t at = b.find(std::string("\x00\x00\x01", 3)); at != std::string::npos && at + 9 < b.size();
       at = b.find(std::string("\x00\x00\x01", 3), at + 3)) {
    const uint8_t code = static_cast<uint8_t>(b[at + 3]);
    if (code == 0xB3) b[at + 7] = static_cast<char>((b[at + 7] & 0xF0) | 4);
    if (code != 0xB5) continue;
    const uint8_t id = static_cast<uint8_t>(b[at + 4]) >> 4;
    if (id == 1) b[at + 5] = static_cast<char>(b[at + 5] & ~0x08);  // progressive_sequence 0
    if (id == 8) {
      static const int kTff[4] = {1, 0, 0, 1}, kRff[4] = {1, 0, 1, 0};
      uint8_t f = static_cast<uint8_t>(b[at + 7]);
      f = static_cast<uint8_t>((f & ~0x80 & ~0x02) | (kTff[picture % 4] << 7) | (kRff[picture % 4] << 1));
      b[at + 7] = static_cast<char>(f);
      b[at + 8] = static_cast<char>(b[at + 8] | 0x80);  // progressive_frame
      ++picture;
    }
  }
  return b;
}

// The MD5 of each packet of the streams the selector names ("v", "a"), one a line.
inline std::string PacketHashes(const std::string& path, const std::string& selector) {
  return ShellOutput("ffprobe -v error -show_data_hash MD5 -show_entries packet=data_hash -of csv=p=0 -select_streams " +
                     selector + " '" + path + "' | grep -o 'MD5:[0-9a-f]*'");
}

}  // namespace mediatest
