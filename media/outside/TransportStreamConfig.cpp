// The text configuration of a transport-stream remux (see TransportStreamConfig.h).
#include "media/outside/TransportStreamConfig.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/CAtomicFile.h"

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  // Blank input has to return here: substr started at npos would throw.
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Negative numbers print as their unsigned bits: -1 gives 0xffffffff, which ParseNumber refuses as
// too large.
std::string Hex(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(n));
  return buf;
}

// Each non-empty piece of a ","-separated descriptor text, one "Descriptor<n> = " line each.
void WriteDescriptors(std::string& out, const std::string& text) {
  // The number rises only for pieces written, so "a,,b" gives Descriptor1 = a and Descriptor2 = b
  // with no gap.
  int n = 0;
  std::stringstream ss(text);
  std::string piece;
  while (std::getline(ss, piece, ','))
    if (!piece.empty()) out += "Descriptor" + std::to_string(++n) + " = " + piece + "\n";
}

}  // namespace

// Takes decimal digits or 0x-prefixed hex with blanks around them, and no sign. nValue is written
// only on success, so a caller's default survives a refused text. A bare "0x" is too short to
// count as hex and fails on its 'x'.
bool CTransportStreamConfig::ParseNumber(const std::string& strText, int& nValue) {
  const std::string t = Trim(strText);
  if (t.empty()) return false;
  const bool bHex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  const size_t from = bHex ? 2 : 0;
  // The limit on digits, leading zeros included, keeps v far inside long long: at most 9999999999
  // or 0xFFFFFFFF. The int range can therefore be tested once, after the loop.
  if (t.size() - from > (bHex ? 8u : 10u)) return false;
  long long v = 0;
  for (size_t i = from; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (bHex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (bHex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * (bHex ? 16 : 10) + d;
  }
  if (v > 0x7FFFFFFF) return false;
  nValue = static_cast<int>(v);
  return true;
}

int CTransportStreamConfig::ReadTemplate(const std::string& strPath, std::string* pWhy) {
  // Read as an import file is: a pipe is never waited on, a device never read without end.
  std::string bytes;
  // A failed read returns before SetTemplateLines, so the template loaded earlier stays in place.
  if (!ReadWholeFile(strPath, bytes, pWhy)) return TsConfig_NotOpened;
  std::vector<std::string> lines;
  // A final newline adds no empty line: "a\nb\n" gives two lines, and an empty file gives none,
  // which SetTemplateLines reports as TsConfig_Empty.
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return SetTemplateLines(std::move(lines));
}

int CTransportStreamConfig::SetTemplateLines(std::vector<std::string> lines) {
  // The old template goes first, and m_lines is filled only once the required File lines are
  // found, so refused lines are never kept.
  m_lines.clear();
  m_nTransportFile = m_nVideoFile = m_nAudioFile = m_nAudio2File = -1;
  if (lines.empty()) return TsConfig_Empty;
  // Points at the index of the section being read. Only the first File line after a heading is
  // recorded, because an index already set is not replaced.
  int* section = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty()) continue;
    if (l.find("Transport*") != std::string::npos) section = &m_nTransportFile;
    else if (l.find("Video1$") != std::string::npos) section = &m_nVideoFile;
    else if (l.find("Audio1$") != std::string::npos) section = &m_nAudioFile;
    else if (l.find("Audio2$") != std::string::npos) section = &m_nAudio2File;
    else if (section && *section < 0 && l.find("File = ") != std::string::npos) *section = static_cast<int>(i);
  }
  // Audio2 is optional: its index stays -1, which matches no line in BuildConfig.
  if (m_nTransportFile < 0 || m_nVideoFile < 0 || m_nAudioFile < 0) return TsConfig_NoFileLine;
  m_lines = std::move(lines);
  return TsConfig_Ok;
}

std::string CTransportStreamConfig::BuildConfig(const TransportStreamInfo& info, const std::string& strOutput,
                                                const std::string& strVideo, const std::string& strAudio,
                                                const std::string& strAudio2, bool bUseTemplate) const {
  std::string out;
  // With a template, info is not used: the recorded File lines are replaced whole, even by an
  // empty path, and the other lines are copied as they are.
  if (bUseTemplate && HasTemplate()) {
    for (size_t i = 0; i < m_lines.size(); ++i) {
      const int n = static_cast<int>(i);
      if (n == m_nTransportFile) out += "File = " + strOutput;
      else if (n == m_nVideoFile) out += "File = " + strVideo;
      else if (n == m_nAudioFile) out += "File = " + strAudio;
      else if (n == m_nAudio2File) out += "File = " + strAudio2;
      else out += m_lines[i];
      out += "\n";
    }
    return out;
  }
  out += "Transport*\n";
  if (!strOutput.empty()) out += "File = " + strOutput + "\n";
  // Left out when not positive, so ParsePlan on this text leaves the plan's nRate as it was.
  if (info.nTransportRate > 0) out += "Rate = " + std::to_string(info.nTransportRate) + "\n";
  out += "\nProgram1*\n";
  out += "ProgramNumber = " + Hex(info.nProgramNumber) + "\n";
  out += "PMTPID = " + Hex(info.nPmtPid) + "\n";
  WriteDescriptors(out, info.strProgramDescriptors);
  out += "PCRPID = " + Hex(info.nPcrPid) + "\n\n";
  int videos = 0, audios = 0;
  for (int i = 0; i < info.nStreams && i < TransportStreamInfo::kMaxStreams; ++i) {
    const TransportStreamInfo::Stream& s = info.streams[i];
    if (s.nKind == 1) {
      out += "Video" + std::to_string(++videos) + "$\n";
      if (!strVideo.empty()) out += "File = " + strVideo + "\n";
    } else if (s.nKind == 2) {
      ++audios;
      out += "Audio" + std::to_string(audios) + "$\n";
      // A third or later audio stream gets its heading and PID but no File line. The reference
      // keeps the temporary string alive to the end of the block.
      const std::string& path = audios == 1 ? strAudio : audios == 2 ? strAudio2 : std::string();
      if (!path.empty()) out += "File = " + path + "\n";
    } else {
      // Skips the lines below too, so a stream of another kind leaves no trace and uses up no
      // number.
      continue;
    }
    out += "StreamType = " + Hex(s.nStreamType) + "\n";
    WriteDescriptors(out, s.strDescriptors);
    out += "PID = " + Hex(s.nPid) + "\n\n";
  }
  return out;
}

// Fills the plan as lines are read, without clearing it: fields with no line keep their values, a
// repeated name takes the last one, and values read before a bad number remain.
int CTransportStreamConfig::ParsePlan(const std::string& strConfig, TransportRemuxPlan& plan, std::string* pBadLine) {
  enum Section { None, Transport, Program, Video, Audio1, Audio2, Other } section = None;
  std::stringstream ss(strConfig);
  for (std::string line; std::getline(ss, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (t.empty()) continue;
    // Headings such as "Video2$" end in Other, so their PID lines cannot overwrite those of the
    // first video or the two audios.
    if (t.find("Transport*") != std::string::npos) section = Transport;
    else if (t.find("Program1*") != std::string::npos) section = Program;
    else if (t.find("Video1$") != std::string::npos) section = Video;
    else if (t.find("Audio1$") != std::string::npos) section = Audio1;
    else if (t.find("Audio2$") != std::string::npos) section = Audio2;
    else if (t.back() == '*' || t.back() == '$') section = Other;
    if (t.find('=') == std::string::npos) continue;
    const size_t eq = t.find('=');
    const std::string name = Trim(t.substr(0, eq)), value = Trim(t.substr(eq + 1));
    // Tested before the section, so descriptors from every section are collected, and their text
    // is never parsed as a number.
    if (name.rfind("Descriptor", 0) == 0) {
      plan.unplaced.push_back(name + " = " + value);
      continue;
    }
    int* target = nullptr;
    if (section == Transport && name == "Rate") target = &plan.nRate;
    else if (section == Program && name == "ProgramNumber") target = &plan.nProgramNumber;
    else if (section == Program && name == "PMTPID") target = &plan.nPmtPid;
    else if (section == Program && name == "PCRPID") target = &plan.nPcrPid;
    else if (section == Video && name == "PID") target = &plan.nOutputVideoPid;
    else if ((section == Audio1 || section == Audio2) && name == "PID") {
      // An Audio2 PID with no Audio1 before it still lands in entry 1, with entry 0 default-made.
      // The pointer is taken after the resize, which could move the entries.
      const size_t k = section == Audio1 ? 0 : 1;
      if (plan.audios.size() <= k) plan.audios.resize(k + 1);
      target = &plan.audios[k].nOutputPid;
    }
    // Names with no place in the plan, such as File and StreamType, stop here, so their values
    // need not be numbers.
    if (!target) continue;
    if (!ParseNumber(value, *target)) {
      if (pBadLine) *pBadLine = line;
      return TsConfig_NotNumber;
    }
  }
  return TsConfig_Ok;
}
