// Helpers of the caption-device library tests: blocks ready for a type and channel, and the output as hex.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevLink.h"

namespace capdevtest {

// Hex bytes separated by spaces: "14 20 14 2E".
inline std::string Hex(const uint8_t* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", p[i]);
    s += b;
  }
  return s;
}
inline std::string OutHex(const CaptionDeviceBlock& b) { return Hex(b.Out, b.OutLen); }
inline std::string TextHex(const char* text, int n) { return Hex(reinterpret_cast<const uint8_t*>(text), n); }
inline std::string TextHex(const char* text) { return TextHex(text, static_cast<int>(std::char_traits<char>::length(text))); }

// Hex of ASCII text, for building expectations: Ascii("HELLO") == "48 45 4C 4C 4F".
inline std::string Ascii(const char* text) { return TextHex(text); }

// A block of the given type and channel with its preamble built and its output cleared.
inline void MakeBlock(CaptionDeviceBlock& b, int type, unsigned channel = kCapChanCC1) {
  CapDevInit(&b);
  CapDevSetType(&b, static_cast<unsigned>(type));
  b.Channel = static_cast<uint16_t>(channel);
  CapDevBuildPreamble(&b);
  CapDevClearOutput(&b);
}

inline CaptionLayoutInfo PopOn(int row, int indent = 0) {
  CaptionLayoutInfo info = {};
  info.Mode = kCapModePopOn;
  info.BaseRow = row;
  info.Indent = indent;
  info.Justify = kCapJustLeft;
  return info;
}

// Encodes a caption with its style and returns the output as hex.
inline std::string Encode(CaptionDeviceBlock& b, CaptionLayoutInfo info, const std::u16string& text,
                          const std::vector<uint16_t>* attribs = nullptr, bool* pOk = nullptr) {
  CapDevClearOutput(&b);
  bool ok = CapDevEncodeCaption(&b, &info, false, text.data(), static_cast<int>(text.size()),
                                attribs != nullptr ? attribs->data() : nullptr);
  if (pOk != nullptr) *pOk = ok;
  return OutHex(b);
}

// A link that records what is written and answers reads from a script.
class FakeLink : public ICapDevLink {
public:
  bool Write(const uint8_t* bytes, size_t count) override {
    if (FailWrites) return false;
    Written.insert(Written.end(), bytes, bytes + count);
    ++Writes;
    return true;
  }
  bool ReadByte(uint8_t& byte, int) override {
    if (Replies.empty()) return false;
    byte = Replies.front();
    Replies.erase(Replies.begin());
    return true;
  }
  void Drain() override { ++Drains; }
  std::string WrittenHex() const { return Hex(Written.data(), static_cast<int>(Written.size())); }

  std::vector<uint8_t> Written;
  std::vector<uint8_t> Replies;
  bool FailWrites = false;
  int Writes = 0;
  int Drains = 0;
};

}  // namespace capdevtest
