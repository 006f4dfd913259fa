// The binary messages of the Cavena STU subtitle link: a little-endian length of the rest, a sequence
// number, a big-endian message code, eight zero bytes and the code's body (big-endian counts, characters as
// little-endian UTF-16). Builders for the status, identification, subtitle control and subtitle messages,
// the lines and positions of a subtitle, and a reader of the replies that checks every length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum CavenaCode : uint16_t {
  kCavenaStatus = 21,
  kCavenaIdentification = 34,
  kCavenaSubtitleControl = 46,
  kCavenaSubtitle = 75,
  kCavenaOkReply = 101,
  kCavenaIdentificationReply = 115,
  kCavenaSubtitleControlReply = 118,
  kCavenaCurrentEventReply = 133,
};

// A message of this many bytes or more is never sent, and no reply may declare more.
constexpr size_t kCavenaMaxMessage = 1100;
constexpr size_t kCavenaHeaderSize = 13;

std::vector<uint8_t> BuildCavenaMessage(uint8_t nSequence, uint16_t nCode, const std::vector<uint8_t>& body);
std::vector<uint8_t> CavenaStatusBody();
// Three strings, each cut to 16 characters: product, version, product.
std::vector<uint8_t> CavenaIdentificationBody(const std::string& strProduct, const std::string& strVersion);
std::vector<uint8_t> CavenaSubtitleControlBody(uint8_t nPriority, uint8_t nSetting, const std::string& strLanguage,
                                               uint8_t nSubtitleType);

struct CavenaLine {
  std::u16string text;
  uint16_t nVerticalPosition = 0;
  uint8_t nPlacement = 0;   // the two position bytes (0 placed by the device, 1 at the given row)
};
// No lines: the empty subtitle that clears the screen.
std::vector<uint8_t> CavenaSubtitleBody(uint16_t nSubtitleNumber, const std::string& strLanguage,
                                        const std::vector<CavenaLine>& lines, uint8_t nSubtitleType);

// The lines of a caption's character codes: a CR begins the next line and stays as its first character,
// LF is dropped, 0x7E, 0x7F, 0xAC and 0xB6 are spaces, 0xA7 the music note; a fifth line and more are
// dropped. No lines when no character was kept.
std::vector<std::u16string> CavenaCaptionLines(const std::vector<uint16_t>& codes);
// Positions: without live captioning 422 + 30 i; with it from the row (15 when outside 1..15, raised so
// that every line fits above row 16), 62 + 30 (row + i), each line after nIndent spaces.
std::vector<CavenaLine> PlaceCavenaLines(const std::vector<std::u16string>& lines, bool bLive, int nRow, int nIndent);

// Reads one reply a byte at a time.
class CCavenaReplyReader {
public:
  enum class State { kMore, kDone, kBad };
  State Feed(uint8_t b);
  State GetState() const { return m_state; }
  uint16_t Code() const { return m_nCode; }
  // The status byte of a subtitle control reply; -1 when the reply carries none.
  int Status() const { return m_nStatus; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  void Reset();

private:
  std::vector<uint8_t> m_bytes;
  size_t m_nTotal = 0;
  State m_state = State::kMore;
  uint16_t m_nCode = 0;
  int m_nStatus = -1;
};
