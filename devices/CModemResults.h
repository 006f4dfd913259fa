// The AT modem's result codes: a scanner that cuts the bytes a modem sends in command mode into lines and
// names the result code of each (verbose words or the short digits), and the dial-string splitter that
// cuts a dialable string at the modifiers the modem cannot handle itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ModemResult : uint8_t {
  None,        // no complete line yet
  Ok,
  Connect,     // "CONNECT" with or without a rate
  Ring,
  NoCarrier,
  Error,
  NoDialtone,
  Busy,
  NoAnswer,
  Other,       // a line that is none of these (an echoed command, an information text)
};

class CModemResultScanner {
public:
  // Longest line kept; a longer line is dropped up to its end and counts as Other.
  static constexpr size_t kMaxLine = 80;
  // One byte; the result of the line it ends, None otherwise. Empty lines are skipped.
  ModemResult Feed(uint8_t b);
  // The text of the line last ended (the rate after "CONNECT", an echo).
  const std::string& LastLine() const { return m_strLast; }
  void Reset();
  static ModemResult Classify(const std::string& line);

private:
  std::string m_strLine;
  std::string m_strLast;
  bool m_bOverlong = false;
};

// One part of a dial: the digits for one "ATD" and, when it ends at a pause, the prompt shown before the
// next part is dialled.
struct ModemDialPart {
  std::string strDigits;   // ends with ";" when more parts follow
  std::string strPrompt;   // empty: no prompt
};

// Line capability flags of the dial-string modifiers.
inline constexpr uint32_t kDialCapBilling = 0x40;    // "$"
inline constexpr uint32_t kDialCapQuiet = 0x80;      // "@"
inline constexpr uint32_t kDialCapDialtone = 0x100;  // "W", "w"
// What an AT modem handles itself: every modifier but "?".
inline constexpr uint32_t kModemDialCaps = kDialCapBilling | kDialCapQuiet | kDialCapDialtone;

// Cuts the dialable string at the modifiers the capability flags lack ("?" always): each part but the last
// gets ";" and the modifier's prompt; a modifier with nothing before it adds no part. Without partial
// dialing the whole string is one part.
std::vector<ModemDialPart> SplitDialString(const std::string& strDialable, uint32_t nDevCapFlags,
                                           bool bPartialDial = true);
