// One WebTV (ATVEF) link that caption rows carry: the link text as the T2 text service sends it.
#pragma once

#include <cstdint>
#include <string>

class CWebTVTrigger {
public:
  uint16_t m_wId = 0;
  std::u16string m_strLink;  // "<http://...>[name:value]...[XXXX]"
  bool operator==(const CWebTVTrigger&) const = default;
};
