// A V-chip content rating that caption rows carry and that goes out as CEA-608 XDS content advisory
// packets: the rating system and the rating of each system, with the US TV content flags.
#pragma once

#include <cstdint>

enum VChipRatingSystem : int16_t {
  kVChipMpaa = 0,
  kVChipUsTv = 1,
  kVChipCanadianEnglish = 2,
  kVChipCanadianFrench = 3,
};

// US TV content flags.
enum VChipContentBits : uint16_t { kVChipViolence = 1, kVChipLanguage = 2, kVChipSex = 4, kVChipDialog = 8 };

class CVChipTrigger {
public:
  int16_t m_nRatingSystem = kVChipUsTv;  // VChipRatingSystem
  int16_t m_nTVRating = 0;               // 0 N/A, 1 TV-Y, 2 TV-Y7, 3 TV-G, 4 TV-PG, 5 TV-14, 6 TV-MA
  int16_t m_nMpaaRating = 0;             // 0 N/A, 1 G, 2 PG, 3 PG-13, 4 R, 5 NC-17, 6 X, 7 not rated
  uint16_t m_wContentFlags = 0;          // VChipContentBits
  int16_t m_nCanEngRating = 0;           // 0 E, 1 C, 2 C8+, 3 G, 4 PG, 5 14+, 6 18+
  int16_t m_nCanFreRating = 0;           // 0 E, 1 G, 2 8 ans+, 3 13 ans+, 4 16 ans+, 5 18 ans+

  bool operator==(const CVChipTrigger&) const = default;

  // TRUE when every field lies in its range (a loaded trigger outside it is refused).
  bool IsValid() const;
};
