// Caption cuts and translation of an outgoing CEA-608 stream (CEA-608 misc control codes and row table).
#include "live/CStreamTranslator.h"

#include <cstdio>

#include "devices/capdev/CapDevCharTable.h"
#include "platform/TextEncoding.h"

namespace {

// Second bytes of the misc control codes (first byte 0x14, 0x15, 0x1C or 0x1D).
enum MiscCode : uint8_t {
  kRcl = 0x20,  // resume caption loading
  kBs = 0x21,   // backspace
  kDer = 0x24,  // delete to end of row
  kRu2 = 0x25,
  kRu3 = 0x26,
  kRu4 = 0x27,
  kRdc = 0x29,  // resume direct captioning
  kTr = 0x2A,   // text restart
  kRtd = 0x2B,  // resume text display
  kEdm = 0x2C,  // erase displayed memory
  kCr = 0x2D,   // carriage return
  kEnm = 0x2E,  // erase non-displayed memory
  kEoc = 0x2F,  // end of caption
};

bool IsSingle(const StreamItem& it) { return it.b2 == 0; }
bool IsMisc(const StreamItem& it) { return !IsSingle(it) && IsMiscControl(it.b1, it.b2); }
bool IsMiscCode(const StreamItem& it, uint8_t code) { return IsMisc(it) && it.b2 == code; }
bool IsPac(const StreamItem& it) { return !IsSingle(it) && IsPreamble(it.b1, it.b2); }
bool IsRollUpCode(const StreamItem& it) {
  return IsMiscCode(it, kRu2) || IsMiscCode(it, kRu3) || IsMiscCode(it, kRu4);
}

// The mode a misc code starts; the working mode for the others.
StreamCaptionMode ModeOfCode(uint8_t code, StreamCaptionMode m) {
  switch (code) {
    case kRcl: return 0;
    case kRdc: return 1;
    case kRu2: return 2;
    case kRu3: return 3;
    case kRu4: return 4;
    default: return m;
  }
}

}  // namespace

bool IsMiscControl(uint8_t b1, uint8_t b2) { return (b1 & 0x76) == 0x14 && b2 >= 0x20 && b2 <= 0x2F; }

bool IsPreamble(uint8_t b1, uint8_t b2) {
  if (b1 < 0x10 || b1 > 0x1F || b2 < 0x40 || b2 > 0x7F) return false;
  // Row 11 has no second half, so 0x10 and 0x18 stop at 0x5F.
  return !((b1 == 0x10 || b1 == 0x18) && b2 > 0x5F);
}

bool IsTextPair(uint8_t b1, uint8_t b2) {
  if ((b1 == 0x11 || b1 == 0x19) && b2 >= 0x30 && b2 <= 0x3F) return true;
  return (b1 == 0x12 || b1 == 0x13 || b1 == 0x1A || b1 == 0x1B) && b2 >= 0x20 && b2 <= 0x3F;
}

// The mask folds the second channel onto the first, and b2 from 0x60 picks the second row of a
// pair: 0x1C, 0x70 is read as 0x14 and gives row 15.
int PreambleRow(uint8_t b1, uint8_t b2) {
  const bool second = b2 >= 0x60;
  switch (b1 & 0x77) {
    case 0x10: return 11;
    case 0x11: return second ? 2 : 1;
    case 0x12: return second ? 4 : 3;
    case 0x15: return second ? 6 : 5;
    case 0x16: return second ? 8 : 7;
    case 0x17: return second ? 10 : 9;
    case 0x13: return second ? 13 : 12;
    case 0x14: return second ? 15 : 14;
    default: return 0;
  }
}

// Joins single bytes into items, keeping a control byte in m_nPending between calls. The parity
// bit goes first: 0x94 gives nothing yet, and 0x2C after it completes the pair 0x14, 0x2C. A lone
// character gets 0 as its second byte, which no pair can have.
bool CStreamTranslator::PairByte(uint8_t raw, StreamItem& out) {
  const uint8_t b = raw & 0x7F;
  if (m_nPending != 0) {
    if (b >= 0x20) {
      out = {m_nPending, b};
      m_nPending = 0;
      return true;
    }
    m_nPending = b;   // a second control byte replaces the first; a 0 byte just clears it
    return false;
  }
  if (b == 0) return false;
  if (b < 0x20) {
    m_nPending = b;
    return false;
  }
  out = {b, 0};
  return true;
}

void CStreamTranslator::ApplyReset() {
  if (!m_bReset) return;
  m_bReset = false;
  m_nMode = 0;
  m_nRow = -1;
}

bool CStreamTranslator::Push(StreamItem item) {
  if (m_queue.size() >= kMaxQueued) return false;
  m_queue.push_back(item);
  return true;
}

void CStreamTranslator::Restart() {
  m_queue.clear();
  m_bReset = true;
  m_nMode = 0;
  m_nRow = -1;
  m_nPending = 0;
}

bool CStreamTranslator::HasRcl() const {
  for (const StreamItem& it : m_queue)
    if (IsMiscCode(it, kRcl)) return true;
  return false;
}

// Scans the queue from its front without changing it, with m as a running copy of the mode and t
// counting characters. An end-of-caption code always cuts, and in mode 0 nothing else does. The
// other modes also cut at a mode change, an erase or, in roll-up if asked, a carriage return, once
// a character has been counted. nLast is the caption's last item, or -1 while none is complete.
StreamCut CStreamTranslator::FindCaptionEnd(bool bRollUpCrCuts) const {
  StreamCaptionMode m = m_nMode;
  int t = 0;
  const int n = static_cast<int>(m_queue.size());
  // The end of a caption before item j, backed up over up to two codes that begin the next one.
  auto backUp = [&](int j, auto startsNext) {
    int e = j - 1;
    if (j > 1 && startsNext(m_queue[j - 1])) {
      e = j - 2;
      if (j > 2 && startsNext(m_queue[j - 2])) e = j - 3;
    }
    return e;
  };
  for (int j = 0; j < n; ++j) {
    const StreamItem& it = m_queue[j];
    if (!IsMisc(it)) {
      if (IsSingle(it) || IsTextPair(it.b1, it.b2)) ++t;
      continue;
    }
    if (it.b2 == kEoc) return {j, 0};
    const StreamCaptionMode next = ModeOfCode(it.b2, m);
    const bool edm = it.b2 == kEdm;
    const bool cr = it.b2 == kCr;
    if (m == 0) {
      m = next;
      continue;
    }
    if (m >= 2 && m <= 4) {
      if (next != m && (next == 0 || next == 1) && j > 0 && t > 0) {
        const int e = backUp(j, [](const StreamItem& x) { return IsPac(x) || IsMiscCode(x, kEnm); });
        if (e > 0) return {e, m};
      } else if (cr && bRollUpCrCuts && j > 0 && t > 0) {
        // With the items roll-up, A, B, roll-up, roll-up, carriage return (0 to 5) the backing up
        // stops at 2: B ends the caption and the repeated codes stay for the next one.
        const int e = backUp(j, [](const StreamItem& x) { return IsPac(x) || IsRollUpCode(x); });
        if (e > 0) return {e, m};
      } else if (edm && j > 0 && t > 0) {
        // The erase code itself stays queued; at the front, with no character before it, it does
        // not cut again.
        return {j - 1, m};
      }
      m = next;
      continue;
    }
    // Paint-on and text.
    if (next != m && j > 0 && t > 0) {
      const int e = backUp(j, [](const StreamItem& x) { return IsPac(x) || IsMiscCode(x, kEnm) || IsMiscCode(x, kCr); });
      if (e > 0) return {e, m};
    } else if (edm && j > 0 && t > 0) {
      return {j - 1, m};
    }
    m = next;
  }
  return {-1, m_nMode};
}

// Removes the items up to nLast and returns them twice: raw bytes in data, characters in codes.
// Mode and row stay in the members, since a caption may depend on codes taken with an earlier one.
// An index past the end is cut down to the last item.
StreamCaption CStreamTranslator::Take(int nLast, bool bCountCrs) {
  StreamCaption cap;
  if (nLast < 0 || m_queue.empty()) return cap;
  if (nLast >= static_cast<int>(m_queue.size())) nLast = static_cast<int>(m_queue.size()) - 1;
  std::vector<uint16_t>& codes = cap.codes;
  int crs = 0;
  auto append = [&](uint16_t c) {
    if (codes.size() < kMaxCodes) codes.push_back(c);
  };
  auto lineBreak = [&] {
    // Both codes fit or neither is added, so the limit never splits a line break.
    if (codes.size() + 1 < kMaxCodes) {
      codes.push_back(0x0D);
      codes.push_back(0x0A);
    }
  };
  for (int i = 0; i <= nLast; ++i) {
    const StreamItem it = m_queue.front();
    m_queue.pop_front();
    cap.data.push_back(static_cast<char>(it.b1));
    if (it.b2 != 0) cap.data.push_back(static_cast<char>(it.b2));
    if (IsSingle(it)) {
      const char16_t u = CapDev608BasicToUnicode(it.b1);
      append(u != 0 ? static_cast<uint16_t>(u) : it.b1);
      continue;
    }
    if (IsMisc(it)) {
      switch (it.b2) {
        case kRcl: m_nMode = 0; break;
        case kBs:
          if (!codes.empty()) codes.pop_back();
          break;
        // The three codes follow one another: 0x26 - 0x25 + 2 gives mode 3.
        case kRu2: case kRu3: case kRu4: m_nMode = it.b2 - kRu2 + 2; break;
        case kRdc: m_nMode = 1; break;
        case kTr: case kRtd: m_nMode = -1; break;
        case kEdm:
          // Paint-on writes to displayed memory and pop-on to the non-displayed one, so only the
          // erase of the memory in use forgets the row.
          if (m_nMode == 1) m_nRow = -1;
          break;
        case kEnm:
          if (m_nMode == 0) m_nRow = -1;
          break;
        case kEoc:
          m_nMode = 0;
          m_nRow = -1;
          break;
        case kCr:
          if (bCountCrs && ++crs >= 2) lineBreak();
          break;
        default: break;
      }
      continue;
    }
    const uint8_t c1 = it.b1 & 0x77;
    if (IsPreamble(it.b1, it.b2)) {
      if (m_nMode == 0 || m_nMode == 1) {
        const int r = PreambleRow(it.b1, it.b2);
        // A repeated preamble or a new indent on the same row adds no break; going from row 14 to
        // 15 does. After a reset to -1 the first preamble just sets the row.
        if (m_nRow > 0 && m_nRow != r) lineBreak();
        m_nRow = r;
      }
    } else if (c1 == 0x11 && it.b2 >= 0x30 && it.b2 <= 0x3F) {
      if (it.b2 != 0x39) append(static_cast<uint16_t>(CapDev608SpecialToUnicode(it.b2)));
    } else if ((c1 == 0x12 || c1 == 0x13) && it.b2 >= 0x20 && it.b2 <= 0x3F) {
      const char16_t u = CapDev608PairToUnicode(c1, it.b2);
      if (u != 0) {
        // The standard character sent before an extended one is its stand-in for older decoders.
        if (!codes.empty()) codes.pop_back();
        append(static_cast<uint16_t>(u));
      }
    }
  }
  return cap;
}

std::string StreamCodesToUtf8(const std::vector<uint16_t>& codes) {
  std::string out;
  out.reserve(codes.size());
  for (uint16_t c : codes) {
    if (c == 0x7E || c == 0x7F || c == 0xAC || c == 0xB6) {
      out.push_back(' ');
    } else if (c == 0xA7) {
      AppendUtf8(out, U'\u266A');
    } else {
      // Other codes count as Unicode values: 0xE9 becomes the bytes C3 A9, and a line break passes
      // unchanged.
      AppendUtf8(out, c);
    }
  }
  return out;
}

// Makes raw caption bytes readable: 0x14, 0x2C, 0x41 gives "{142C}A". A control byte is joined
// with the next one only if that is 0x20 to 0x7F; at the end of the data it stands alone.
std::string RenderCaptionData(const std::string& data) {
  std::string out;
  char buf[16];
  for (size_t i = 0; i < data.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(data[i]);
    if (b == 0x00) {
      out += "{0}";
    } else if (b == 0x20) {
      out += "{20}";
    } else if (b > 0x20 && b <= 0x7F) {
      out.push_back(static_cast<char>(b));
    } else if (b < 0x20 && i + 1 < data.size() && static_cast<uint8_t>(data[i + 1]) >= 0x20 &&
               static_cast<uint8_t>(data[i + 1]) <= 0x7F) {
      std::snprintf(buf, sizeof buf, "{%02X%02X}", b, static_cast<uint8_t>(data[i + 1]));
      out += buf;
      ++i;
    } else {
      std::snprintf(buf, sizeof buf, "{%02X}", b);
      out += buf;
    }
  }
  return out;
}

// Works byte by byte, so a UTF-8 music note comes out as {E2}{99}{AA}.
std::string RenderCaptionText(const std::string& text) {
  std::string out;
  char buf[8];
  for (char ch : text) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b >= 0x20 && b <= 0x7F) {
      out.push_back(ch);
    } else {
      std::snprintf(buf, sizeof buf, "{%02X}", b);
      out += buf;
    }
  }
  return out;
}

std::vector<std::string> CutCaptionStream(const uint8_t* bytes, size_t count) {
  std::vector<std::string> out;
  CStreamTranslator t;
  auto take = [&](int nLast) {
    const std::string text = StreamCodesToUtf8(t.Take(nLast).codes);
    // The repeat of a doubled end-of-caption code is cut on its own and gives no text, hence the
    // test.
    if (!text.empty()) out.push_back(text);
  };
  for (size_t i = 0; i < count; ++i) {
    StreamItem item;
    if (!t.PairByte(bytes[i], item)) continue;
    t.ApplyReset();
    if (!t.Push(item)) continue;
    const StreamCut cut = t.FindCaptionEnd(true);
    if (cut.nLast >= 0) {
      take(cut.nLast);
      // Take has moved m_nMode along with the codes it removed. The mode from the cut replaces it,
      // because the code that switches modes may still be queued and the next scan must start from
      // the mode before it.
      t.m_nMode = cut.nModeAfter;
    }
  }
  // What is left at the end counts as a caption unless it holds a resume caption loading code:
  // such a caption was still being loaded and never got its end-of-caption code.
  if (!t.Empty() && !t.HasRcl()) take(static_cast<int>(t.Size()) - 1);
  return out;
}
