// The caption frames the splicer targets take: a fixed run of 608 pairs and DTVCC triplets, with a frame
// without data now and then.
#pragma once

#include <cstdint>
#include <vector>

#include "media/outside/Mpeg2CaptionSplice.h"

class CFuzzFrames : public ICaptionFrameSource {
public:
  using ICaptionFrameSource::Next;
  bool Next(std::vector<uint8_t>& t) override {
    t.clear();
    if (++m_n % 7 == 0) return true;
    t = {0xFC, 0x94, 0x20, 0xFD, 0x80, 0x80, 0xFF, 0x02, 0x21, 0xFE, 0x41, 0x42};
    return true;
  }

private:
  int m_n = 0;
};
