// A scripted Chyron Codi unit (device type 13) on the master side of a pseudo-terminal pair: it acknowledges
// command blocks ending in "\SA\\", answers "\SF\\" with its font list and "\SH\\ c \SS\\" with a width
// reply, takes the font data that follows "\DF\n\\" and then reports the uploaded font under its new name.
// Started by the fixture that owns it, stopped by its destructor; every wait is bounded.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tests/devices/DevicePeers.h"

namespace devicetest {

class CodiPeer {
public:
  // What the unit answers; changed only before Start.
  bool bAck = true;
  bool bGarbageForever = false;   // sends garbage lines without end instead of answering
  std::map<int, std::string> fonts;   // font number -> the items after "Font n: "
  std::function<int(int font, int code)> width = [](int, int code) { return 8 + code % 5; };
  std::map<int, size_t> uploadSizes;   // font -> bytes of data after its download command
  std::map<int, std::string> uploadedNames;   // font -> name reported after its upload
  std::function<void(int font)> onDownload;   // called when a download command arrives

  explicit CodiPeer(PtyPair& pty) : m_pty(pty) {}
  ~CodiPeer() { Stop(); }
  void Start() { m_thread = std::thread([this] { Run(); }); }
  void Stop() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::string Received() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_in;
  }
  int WidthQueries() const { return m_nWidthQueries; }
  std::string Uploaded(int font) const {
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_uploads.find(font);
    return it == m_uploads.end() ? std::string() : it->second;
  }

private:
  void Send(const std::string& s) { m_pty.Write(std::vector<uint8_t>(s.begin(), s.end())); }

  std::string FontList() const {
    std::string s;
    for (int n = 1; n <= 8; ++n) {
      auto up = m_reportNames.find(n);
      auto it = fonts.find(n);
      std::string items = it != fonts.end() ? it->second : "Not Loaded";
      if (up != m_reportNames.end()) items = up->second;
      s += "Font " + std::to_string(n) + ": " + items + "\r\n";
    }
    return s;
  }

  // Handles what has arrived from m_pos on; returns FALSE when more bytes are needed.
  bool Handle() {
    if (m_nUploadLeft > 0) {
      const size_t n = std::min(m_nUploadLeft, m_in.size() - m_pos);
      if (n == 0) return false;
      m_uploads[m_nUploadFont].append(m_in, m_pos, n);
      m_pos += n;
      m_nUploadLeft -= n;
      if (m_nUploadLeft == 0) {
        auto it = uploadedNames.find(m_nUploadFont);
        if (it != uploadedNames.end()) m_reportNames[m_nUploadFont] = it->second;
      }
      return true;
    }
    const size_t sa = m_in.find(R"(\SA\\)", m_pos), sf = m_in.find(R"(\SF\\)", m_pos),
                 ss = m_in.find(R"(\SS\\)", m_pos), df = m_in.find(R"(\DF\)", m_pos);
    const size_t first = std::min({sa, sf, ss, df});
    if (first == std::string::npos) return false;
    if (first == df) {
      const size_t end = m_in.find("\\\\", df + 4);
      if (end == std::string::npos) return false;
      const int font = std::atoi(m_in.c_str() + df + 4);
      m_pos = end + 2;
      if (onDownload) onDownload(font);
      auto it = uploadSizes.find(font);
      if (it != uploadSizes.end() && it->second > 0) {
        m_nUploadFont = font;
        m_nUploadLeft = it->second;
        m_uploads[font].clear();
      }
      return true;
    }
    if (first == sa) {
      m_pos = sa + 5;
      if (bAck) Send("*\r\n");
    } else if (first == sf) {
      m_pos = sf + 5;
      Send(FontList());
    } else {
      m_pos = ss + 5;
      const size_t f = m_in.rfind(R"(\F)", ss);
      const size_t sh = m_in.rfind(R"(\SH\\)", ss);
      const int font = f == std::string::npos ? 0 : std::atoi(m_in.c_str() + f + 2);
      const int code = sh == std::string::npos || sh + 5 >= ss ? 0 : static_cast<uint8_t>(m_in[sh + 5]);
      ++m_nWidthQueries;
      Send("*\\SS\\" + std::to_string(font) + "\\" + std::to_string(code) + "\\" +
           std::to_string(width(font, code) + 1) + "\\\\\r\n");
    }
    return true;
  }

  void Run() {
    while (!m_bStop) {
      if (bGarbageForever) Send("#garbage line\r\n");
      struct pollfd p = {m_pty.Master(), POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      char buf[512];
      const ssize_t r = ::read(m_pty.Master(), buf, sizeof buf);
      if (r <= 0) continue;
      std::lock_guard<std::mutex> l(m_mutex);
      m_in.append(buf, static_cast<size_t>(r));
      if (!bGarbageForever)
        while (Handle()) {
        }
    }
  }

  PtyPair& m_pty;
  std::thread m_thread;
  std::atomic<bool> m_bStop{false};
  mutable std::mutex m_mutex;
  std::string m_in;
  size_t m_pos = 0;
  size_t m_nUploadLeft = 0;
  int m_nUploadFont = 0;
  std::map<int, std::string> m_uploads;
  std::map<int, std::string> m_reportNames;
  std::atomic<int> m_nWidthQueries{0};
};

}  // namespace devicetest
