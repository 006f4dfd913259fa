// Which caption programs of a document are embedded on export, on which CEA-608 channel and CEA-708
// service: the record the document fills from its six programs and the caption encoder reads.
#pragma once

#include <array>
#include <cstdint>

struct CaptionEmbedProgram {
  bool m_bEnable = false;
  uint16_t m_wChannelMask = 0x01;  // CaptionChannelMask of the program's 608 channel
  bool m_bCaptionData = true;
  bool m_bWebTV = true;
  bool m_bWink = true;
  bool m_bVChip = true;
  uint32_t m_dwServiceMap = 0x00020281;   // 608-to-708 service per channel CC1..CC4, one byte each
  uint32_t m_dwLanguageMap = 0x00020281;  // 608-to-708 language per channel CC1..CC4, one byte each
  bool operator==(const CaptionEmbedProgram&) const = default;
};

struct CaptionEmbedSettings {
  int m_nCurrentProgram = 0;
  bool m_bMultiplePrograms = false;
  std::array<CaptionEmbedProgram, 6> m_programs{};
  bool operator==(const CaptionEmbedSettings&) const = default;
};
