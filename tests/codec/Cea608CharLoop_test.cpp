// Every CEA-608 character, basic, special (0x11 0x30-0x3F, the transparent space among them) and extended
// (0x12 and 0x13 0x20-0x3F, the Spanish, French, Portuguese, German and Danish letters and symbols), read by
// the decoder and written again by the caption-device encoder, comes back as itself: the decoded text is the
// same, and a character the basic set does not hold is sent as its own pair, not as its fallback.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/CCapDecoder.h"
#include "devices/CaptionStreamBuilder.h"
#include "codec/Cea608Codes.h"
#include "devices/capdev/CaptionDeviceLib.h"

namespace {

struct Channel {
  const char* pszName;
  uint16_t wMask;
  uint8_t nMisc, nMidRow, nExt1, nExt2, nPreamble15;
};
constexpr Channel kChannels[] = {
    {"CC1", kCapChanCC1, 0x14, 0x11, 0x12, 0x13, 0x14},
    {"CC2", kCapChanCC2, 0x1C, 0x19, 0x1A, 0x1B, 0x1C},
};

// A pop-on caption on row 15, column 0: Resume Caption Loading, the preamble, the row's bytes, End Of Caption.
std::vector<uint8_t> PopOnCaption(const Channel& ch, const std::vector<uint8_t>& row) {
  // Room for everything first: GCC 12 takes the growth of the four-byte start in the insert for an
  // out-of-bounds copy (-Warray-bounds).
  std::vector<uint8_t> b;
  b.reserve(row.size() + 7);
  b.insert(b.end(), {ch.nMisc, 0x20, ch.nPreamble15, 0x70});
  b.insert(b.end(), row.begin(), row.end());
  if (b.size() & 1) b.push_back(0);
  b.insert(b.end(), {ch.nMisc, 0x2F});
  return b;
}

std::u16string DecodeText(const Channel& ch, const std::vector<uint8_t>& bytes) {
  CCaptionRowCollector rows;
  CCapDecoder dec;
  dec.Init(nullptr, &rows, 1, 0);
  dec.SetOptions(ch.wMask, false, false, false, false, false);
  dec.BeginDecoding();
  dec.DecodeCaptionFileData(100, bytes.data(), bytes.size(), 0);
  dec.EndDecoding();
  return rows.m_rows.size() == 1 ? rows.m_rows[0].m_strText : u"(" + std::u16string(1, u'0' + rows.m_rows.size()) + u" rows)";
}

// The row bytes of the text as a caption-data file writer builds them (after the preamble's pair).
std::vector<uint8_t> EncodeRow(const Channel& ch, const std::u16string& text) {
  CaptionDeviceBlock block;
  CapDevInit(&block);
  PrepareFileModeBlock(block, kCapDevEegDe241cg, ch.wMask);
  CapDevClearOutput(&block);
  CaptionLayoutInfo info = {};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  info.Justify = kCapJustLeft;
  info.BlockPos = kCapJustLeft;
  if (!CapDevEncodeCaption(&block, &info, true, text.data(), static_cast<int>(text.size()), nullptr)) return {};
  // Drop the preamble: the row starts at column 0 on row 15.
  std::vector<uint8_t> out(block.Out, block.Out + block.OutLen);
  if (out.size() >= 2 && out[0] == ch.nPreamble15 && out[1] == 0x70) out.erase(out.begin(), out.begin() + 2);
  return out;
}

bool HasPair(const std::vector<uint8_t>& b, uint8_t b1, uint8_t b2) {
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    if (b[i] == b1 && b[i + 1] == b2) return true;
  return false;
}

struct Code {
  uint8_t nSet;  // 0 basic, 0x11 special, 0x12 / 0x13 extended
  uint8_t nCode;
};

std::vector<Code> AllCodes() {
  std::vector<Code> v;
  for (int c = 0x20; c <= 0x7F; ++c) v.push_back({0, static_cast<uint8_t>(c)});
  for (int c = 0x30; c <= 0x3F; ++c) v.push_back({0x11, static_cast<uint8_t>(c)});
  for (uint8_t set : {uint8_t(0x12), uint8_t(0x13)})
    for (int c = 0x20; c <= 0x3F; ++c) v.push_back({set, static_cast<uint8_t>(c)});
  return v;
}

bool IsBasicSetChar(char16_t c) {
  for (int b = 0x20; b <= 0x7F; ++b)
    if (Cea608BasicChar(static_cast<uint8_t>(b)) == c) return true;
  return false;
}

TEST(Cea608CharLoop, EveryCharacterDecodesAndEncodesBackToItself) {
  for (const Channel& ch : kChannels) {
    for (const Code& code : AllCodes()) {
      char name[48];
      std::snprintf(name, sizeof name, "%s %02X %02X", ch.pszName, code.nSet, code.nCode);
      // The character between two letters, so that it is neither the first nor the last of the row; an
      // extended character after its fallback, which it replaces.
      std::vector<uint8_t> row;
      uint8_t b1 = 0;
      switch (code.nSet) {
        case 0: row = {'A', code.nCode, 'B'}; break;
        case 0x11: b1 = ch.nMidRow; row = {'A', 0, b1, code.nCode, 'B'}; break;
        default:
          b1 = code.nSet == 0x12 ? ch.nExt1 : ch.nExt2;
          row = {'A', 'x', b1, code.nCode, 'B'};
          break;
      }
      const std::u16string text = DecodeText(ch, PopOnCaption(ch, row));
      ASSERT_EQ(text.size(), 3u) << name;
      ASSERT_EQ(text[0], u'A') << name;
      ASSERT_EQ(text[2], u'B') << name;
      const char16_t c = text[1];
      if (code.nSet != 0 || code.nCode != 0x20) {
        EXPECT_NE(c, u' ') << name << ": read as a plain space";
      }
      const std::vector<uint8_t> encoded = EncodeRow(ch, text);
      ASSERT_FALSE(encoded.empty()) << name;
      EXPECT_EQ(DecodeText(ch, PopOnCaption(ch, encoded)), text) << name;
      // Not sent as its fallback: a character of the basic set may go as its byte, any other as its pair.
      if (code.nSet != 0 && !IsBasicSetChar(c)) {
        EXPECT_TRUE(HasPair(encoded, b1, code.nCode)) << name;
      }
    }
  }
}

}  // namespace
