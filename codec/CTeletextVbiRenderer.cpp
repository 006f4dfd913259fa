// Teletext VBI renderer: NRZ bits at 6.9375 Mbit/s, 13.5 MHz samples (27/14 samples a bit).
#include "codec/CTeletextVbiRenderer.h"

#include <algorithm>
#include <cstring>

void CTeletextVbiRenderer::Reset(int nBlack, int nWhite) {
  m_nBlack = nBlack;
  m_nWhite = nWhite;
}

void CTeletextVbiRenderer::DrawLine(const uint8_t* p45, uint8_t* s) const {
  std::memset(s, m_nBlack, 720);
  // Bit k covers samples [k * 27 / 14, (k + 1) * 27 / 14): one bit lasts 13.5 / 6.9375 = 27 / 14 samples.
  for (int i = 0; i < 720; ++i) {
    const int x2 = (i - kFirstSample) * 28 + 14;  // sample centre in 1/28 sample from the first bit
    if (x2 < 0) continue;
    const int nBit = x2 / 54;                      // 27/14 samples = 54/28
    if (nBit >= 45 * 8) break;
    const int v = (p45[nBit >> 3] >> (nBit & 7)) & 1;  // least significant bit first
    s[i] = static_cast<uint8_t>(v ? m_nWhite : m_nBlack);
  }
}

int CTeletextVbiRenderer::Render(const uint8_t* p, size_t n, CTeletextVbiLine* pLines) const {
  if (!p || n < 3 || n > kMaxPacket || p[0] != 0x43 || p[1] != 0x02) return 0;
  const size_t nDc = p[2];
  if (nDc > n - 3 || nDc < 13) return 0;
  const uint8_t* s = p + 3;
  if (s[0] != 0x51 || s[1] != 0x15) return 0;
  const size_t nLen = std::min<size_t>(s[2], nDc);
  if (nLen < 13) return 0;
  const size_t nPackets = std::min<size_t>((nLen - 13) / 45, kMaxLines);
  int nOut = 0;
  for (size_t k = 0; k < nPackets; ++k) {
    const uint8_t d = s[4 + k];
    const int nLine = d & 0x1F;
    CTeletextVbiLine& line = pLines[nOut++];
    line.m_nLine = nLine == 0 ? 0 : (d & 0x80) ? nLine : nLine + 313;
    DrawLine(s + 9 + 45 * k, line.m_samples);
  }
  return nOut;
}
