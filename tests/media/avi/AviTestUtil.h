// What the AVI tests share: a document with captions, a small RIFF walker of its own (independent of the
// reader under test), and FFmpeg's tools run on files made at run time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/CaptionRowDocWriter.h"
#include "codec/ICaptionRowSink.h"
#include "document/CQuilloDoc.h"
#include "tests/TestFiles.h"

namespace avitest {

inline uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
inline uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
inline std::string Code(const std::string& b, size_t at) { return b.substr(at, 4); }

// One chunk as the walker found it: its code (for a list "LIST/movi"), header offset, data size, depth.
struct Walked {
  std::string name;
  size_t at = 0;
  uint32_t size = 0;
  int depth = 0;
};

// Walks [begin, end) recursively; FALSE when a size reaches past its parent.
inline bool Walk(const std::string& b, size_t begin, size_t end, int depth, std::vector<Walked>& out) {
  size_t at = begin;
  while (at + 8 <= end) {
    const std::string id = Code(b, at);
    const uint32_t size = Le32(b, at + 4);
    if (at + 8 + size > end) return false;
    if (id == "LIST" || id == "RIFF") {
      out.push_back({id + "/" + Code(b, at + 8), at, size, depth});
      if (!Walk(b, at + 12, at + 8 + size, depth + 1, out)) return false;
    } else {
      out.push_back({id, at, size, depth});
    }
    at += 8 + size + (size & 1);
  }
  return true;
}

inline const Walked* Find(const std::vector<Walked>& w, const std::string& name) {
  for (const Walked& c : w)
    if (c.name == name) return &c;
  return nullptr;
}

inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline bool HaveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A document without rows, then pop-on captions added at document frames.
inline void ClearRows(CQuilloDoc& doc) { doc.RemoveRows(1, doc.GetRowCount()); }
inline void AddCaption(CQuilloDoc& doc, uint32_t frame, const std::u16string& text, int mode = 0) {
  CaptionRowOut r;
  r.m_nStartFrame = frame;
  r.m_nTimeCodeMode = doc.GetTimeCodeMode();
  r.m_nDisplayMode = mode;
  r.m_strText = text;
  r.m_vecAttr.assign(text.size(), CaptionCharAttr());
  CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
  w.WriteRow(r);
}

inline std::string TempPath(const std::string& name) {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/quillo-avitest-" + std::to_string(::getpid()) + "-" + name;
}

}  // namespace avitest
