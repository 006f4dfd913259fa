// WebTV (ATVEF) link texts carried on text channel T2: validity check, parse into fields and build
// with the checksum group "[%04X]" (the one's complement of the end-around-carry sum of the text taken
// as big-endian 16-bit pairs, the Internet checksum of RFC 1071).
#pragma once

#include <cstdint>
#include <string>

struct WebTvLinkFields {
  bool m_bVersion1 = false;   // the text begins with "1"
  std::u16string m_strAddress;  // between the angle brackets
  int m_nTIndex = 0;          // index of the [t:] value in the trigger types ("" program network station sponsor operator)
  std::u16string m_strName;   // [n:]
  std::u16string m_strExpiry; // [e:] as the expiry date text
  std::u16string m_strScript; // [s:]
  int m_nVIndex = 0;          // index of the [v:] value in the views ("" tv web)
  bool m_bAuto = false;       // [auto:1]
  std::u16string m_strT, m_strE, m_strPa, m_strCo;  // [t:] [e:] [pa:] [co:] values as written
  bool operator==(const WebTvLinkFields&) const = default;
};

// The checksum of a text: characters (low 8 bits) as big-endian 16-bit words, an odd last byte padded
// with 0, summed with end-around carry, complemented.
uint16_t WebTvLinkChecksum(const std::u16string& text);
// TRUE when the text is enclosed in angle brackets (optionally after "1") and ends with a valid
// checksum group.
bool IsValidWebTvLink(const std::u16string& text);
// FALSE only for a text that is empty after trimming.
bool ParseWebTvLink(const std::u16string& text, bool bDefaultAddress, WebTvLinkFields& out);
// The link text, empty when the address is empty or "http://". With bTrim each value is trimmed first.
std::u16string BuildWebTvLink(const WebTvLinkFields& f, bool bTrim);
