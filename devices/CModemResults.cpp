// AT result codes and the dial-string splitter.
#include "devices/CModemResults.h"

#include <cctype>

// Turns the bytes a modem sends into result codes and cuts a dial string into the parts that are
// dialled one after another. Feed gathers characters until CR or LF ends the line, keeps that line
// for LastLine and has Classify name it; Classify itself holds no state. Of an overlong line no
// more than a flag survives until its end arrives. SplitDialString shares nothing with the scanner
// and works from its arguments alone.
void CModemResultScanner::Reset() {
  m_strLine.clear();
  m_strLast.clear();
  m_bOverlong = false;
}

ModemResult CModemResultScanner::Feed(uint8_t b) {
  // Either character ends a line, so the LF of a CR LF pair meets an empty line and gives None:
  // one answer is reported once.
  if (b == '\r' || b == '\n') {
    if (m_strLine.empty() && !m_bOverlong) return ModemResult::None;
    const bool overlong = m_bOverlong;
    // After an overlong line m_strLine is already empty, so LastLine() turns empty too instead of
    // showing a cut-off text.
    m_strLast.swap(m_strLine);
    m_strLine.clear();
    m_bOverlong = false;
    return overlong ? ModemResult::Other : Classify(m_strLast);
  }
  if (m_bOverlong) return ModemResult::None;
  // 80 characters fit; the 81st sets the flag, and everything up to the next CR or LF is dropped.
  if (m_strLine.size() >= kMaxLine) {
    m_bOverlong = true;
    m_strLine.clear();
    return ModemResult::None;
  }
  m_strLine.push_back(static_cast<char>(b));
  return ModemResult::None;
}

ModemResult CModemResultScanner::Classify(const std::string& line) {
  // Surrounding blanks are the modem's; letter case is not significant.
  size_t a = 0, e = line.size();
  while (a < e && (line[a] == ' ' || line[a] == '\t')) ++a;
  while (e > a && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
  std::string t;
  for (size_t i = a; i < e; ++i) t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(line[i]))));
  struct Word {
    const char* text;
    const char* digits;
    ModemResult r;
  };
  static constexpr Word kWords[] = {
      {"OK", "0", ModemResult::Ok},           {"RING", "2", ModemResult::Ring},
      {"NO CARRIER", "3", ModemResult::NoCarrier}, {"ERROR", "4", ModemResult::Error},
      {"NO DIALTONE", "6", ModemResult::NoDialtone}, {"NO DIAL TONE", nullptr, ModemResult::NoDialtone},
      {"BUSY", "7", ModemResult::Busy},       {"NO ANSWER", "8", ModemResult::NoAnswer},
  };
  // The whole line has to match: "RINGING" is not "RING" and ends as Other.
  for (const Word& w : kWords)
    if (t == w.text || (w.digits != nullptr && t == w.digits)) return w.r;
  // "CONNECT", "CONNECT 9600", "CONNECT 9600/ARQ"; the short form "1" (and the rate codes 5, 10 ...).
  if (t == "1" || t == "CONNECT" || (t.rfind("CONNECT ", 0) == 0) || (t.rfind("CONNECT/", 0) == 0))
    return ModemResult::Connect;
  return ModemResult::Other;
}

namespace {

struct Modifier {
  char c;
  uint32_t nFlag;   // 0: never handled by the modem
  const char* prompt;
};

constexpr Modifier kModifiers[] = {
    {'$', kDialCapBilling, "Wait for the credit card bong tone"},
    {'W', kDialCapDialtone, "Wait for the second dial tone"},
    {'w', kDialCapDialtone, "Wait for the second dial tone"},
    {'@', kDialCapQuiet, "Wait for the remote end to answer"},
    {'?', 0, "Press OK when you are ready to continue dialing"},
};

}  // namespace

std::vector<ModemDialPart> SplitDialString(const std::string& s, uint32_t nCaps, bool bPartialDial) {
  std::vector<ModemDialPart> parts;
  if (!bPartialDial) {
    if (!s.empty()) parts.push_back({s, {}});
    return parts;
  }
  std::string cur;
  for (char c : s) {
    const Modifier* m = nullptr;
    // With nCaps 0x40 a "$" stays among the digits while "W" cuts.
    for (const Modifier& k : kModifiers)
      if (k.c == c && (k.nFlag == 0 || (nCaps & k.nFlag) == 0)) m = &k;   // the last entry with it
    if (m == nullptr) {
      cur.push_back(c);
      continue;
    }
    // "W9W555" with nCaps 0 drops the leading "W" and gives "9;" with its prompt, then "555".
    if (cur.empty()) continue;
    parts.push_back({cur + ";", m->prompt});
    cur.clear();
  }
  if (!cur.empty()) parts.push_back({cur, {}});
  return parts;
}
