// A bounded pipe of bytes from one thread to another.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

// Between a writer (the encode of a captioned stream) and a reader on another thread (the multiplexer that
// packs it): the writer waits while 2 MiB are held.
class CByteChannel {
public:
  // Takes the bytes (the string is left empty); waits while the pipe is full. Dropped once the reader is gone.
  void Write(std::string& bytes) {
    if (bytes.empty()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_nHeld < kMaxHeld || m_bReaderGone; });
    if (!m_bReaderGone) {
      m_nHeld += bytes.size();
      m_blocks.push_back(std::move(bytes));
      m_cv.notify_all();
    }
    bytes.clear();
  }
  // The end of the stream; bOk FALSE when it was cut short (the reader then fails).
  void EndWriting(bool bOk) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnded = true;
    m_bFailed = !bOk;
    m_cv.notify_all();
  }
  // Up to n bytes; 0 at the end, -1 when the stream was cut short.
  int Read(uint8_t* p, size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_blocks.empty() || m_bEnded; });
    if (m_blocks.empty()) return m_bFailed ? -1 : 0;
    std::string& front = m_blocks.front();
    const size_t take = std::min(n, front.size() - m_nFrontUsed);
    std::memcpy(p, front.data() + m_nFrontUsed, take);
    m_nFrontUsed += take;
    if (m_nFrontUsed == front.size()) {
      m_nHeld -= front.size();
      m_blocks.pop_front();
      m_nFrontUsed = 0;
      m_cv.notify_all();
    }
    return static_cast<int>(take);
  }
  // The reader has stopped: what is written from now on is dropped.
  void EndReading() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bReaderGone = true;
    m_blocks.clear();
    m_nHeld = 0;
    m_cv.notify_all();
  }

private:
  static constexpr size_t kMaxHeld = size_t(2) << 20;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::string> m_blocks;
  size_t m_nHeld = 0, m_nFrontUsed = 0;
  bool m_bEnded = false, m_bFailed = false, m_bReaderGone = false;
};
