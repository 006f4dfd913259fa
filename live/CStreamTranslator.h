// Cuts an outgoing CEA-608 byte stream into captions and turns each into text: the pairing of control bytes,
// the search for the points where a 608 decoder would change the picture (end of caption, carriage return
// in roll-up, erase, a change of caption mode), and the translation of a caption's pairs into character
// codes through the caption character table (CEA-608 misc control codes, preamble address codes, special and
// extended characters). It owns no lock, clock or thread; the live distributor keeps one per queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The caption mode of a queue: 0 pop-on, 1 paint-on, 2..4 roll-up with that many rows, -1 text.
using StreamCaptionMode = int;

// One queued caption item: a control or character pair, or a single character (b2 == 0).
struct StreamItem {
  uint8_t b1 = 0;
  uint8_t b2 = 0;
};

struct StreamCut {
  int nLast = -1;                 // the last item of the caption, -1 when the queue holds no whole caption
  StreamCaptionMode nModeAfter = 0;  // the queue's mode once the caption is taken
};

struct StreamCaption {
  std::string data;              // the caption's 608 bytes
  std::vector<uint16_t> codes;   // the character codes of its text (CR LF between lines)
};

class CStreamTranslator {
public:
  static constexpr size_t kMaxQueued = 16000;
  static constexpr size_t kMaxCodes = 1100;

  // Pairing of one byte (parity dropped): TRUE when it completes an item.
  bool PairByte(uint8_t b, StreamItem& out);
  // The reset flag's work before an item is queued: mode pop-on, no row.
  void ApplyReset();
  // Appends an item; FALSE (and nothing queued) when kMaxQueued are waiting.
  bool Push(StreamItem item);
  // The caption-end search from the head. bRollUpCrCuts FALSE: a CR never cuts a roll-up caption.
  StreamCut FindCaptionEnd(bool bRollUpCrCuts) const;
  // Removes items 0..nLast and translates them; bCountCrs: every CR after the first gives CR LF (the
  // Cavena link with live captioning on).
  StreamCaption Take(int nLast, bool bCountCrs = false);
  bool HasRcl() const;
  bool Empty() const { return m_queue.empty(); }
  size_t Size() const { return m_queue.size(); }
  // Empties the queue and sets the reset flag (mode, row and the pending byte as at the start).
  void Restart();
  void Clear() { m_queue.clear(); }

  StreamCaptionMode m_nMode = 0;
  int m_nRow = -1;
  bool m_bReset = true;
  uint8_t m_nPending = 0;

private:
  std::deque<StreamItem> m_queue;
};

// 608 pair classes (parity dropped by the caller).
bool IsMiscControl(uint8_t b1, uint8_t b2);
bool IsPreamble(uint8_t b1, uint8_t b2);
bool IsTextPair(uint8_t b1, uint8_t b2);
// The row (1..15) of a preamble address code.
int PreambleRow(uint8_t b1, uint8_t b2);

// The caption text as UTF-8: 0x7E, 0x7F, 0xAC and 0xB6 become spaces, 0xA7 the music note U+266A.
std::string StreamCodesToUtf8(const std::vector<uint16_t>& codes);
// The log forms of a caption's bytes ("{1420}HI{142F}") and of its text (bytes outside 0x20..0x7F as {%02X}).
std::string RenderCaptionData(const std::string& data);
std::string RenderCaptionText(const std::string& text);

// A whole byte stream cut as the web queue cuts it (what is left at the end goes as a time-out would send
// it, unless an RCL holds it): the text of each caption with text, in order.
std::vector<std::string> CutCaptionStream(const uint8_t* bytes, size_t count);
