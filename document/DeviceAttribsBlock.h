// The format attribute block that the document and the settings keep per caption-device family: colours,
// background, outline, margins and anti-aliasing of rendered captions and subtitles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/RichTextFormat.h"  // COLORREF

struct DeviceAttribsBlock {
  COLORREF BckgndColor = 0x00000000;
  COLORREF ForgndColor = 0x00FFFFFF;
  COLORREF BorderColor = 0x00000000;
  COLORREF AttribColor = 0x00FFFFFF;
  int32_t BckgndType = 0;       // background type of the device family
  int32_t Transparency = 255;   // background opacity 0 to 255
  bool ApplyBorder = false;     // outline on
  int32_t BorderSize = 0;       // outline thickness
  // left, top, right, bottom: character cells for caption devices, 1/10000 of the area for types 40, 41, 46.
  std::array<int32_t, 4> Margins{};
  bool AntiAliasing = true;

  bool operator==(const DeviceAttribsBlock&) const = default;

  // The block as the settings store keeps it: its fields in the order above, each a little-endian 32-bit
  // value (52 bytes). FromBytes is FALSE, leaving the block as it was, for anything but 52 bytes.
  std::string ToBytes() const;
  bool FromBytes(std::string_view bytes);
};
