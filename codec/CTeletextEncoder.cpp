// Teletext subtitle encoder: page header (X/0), enhancement (X/26) and display rows (X/1 to X/23) of each
// cached page, wrapped one packet each in OP-47 subtitle distribution packets (SMPTE RDD 8).
#include "codec/CTeletextEncoder.h"

#include "codec/TeletextCoding.h"

#include <cstring>

namespace {

// Splits the five-bit row number over two Hamming nibbles: its low bit sits above the three
// magazine bits, the other four fill the second byte. Row 23 of magazine 0 gives nibbles 8 and 11,
// which the decoder joins again as 1 | 11 << 1.
void PutAddress(uint8_t* p, int nMagazine, int nRow) {
  p[0] = TeletextHamming84Encode((nMagazine & 7) | ((nRow & 1) << 3));
  p[1] = TeletextHamming84Encode(nRow >> 1);
}

}  // namespace

// The caller must supply twelve readable ints; their values are taken without range checks.
CTeletextPageSettings CTeletextPageSettings::FromWords(const int* w) {
  CTeletextPageSettings s;
  s.m_nDoubleRate = w[0];
  s.m_nVancLineF1 = w[1];
  s.m_nVancLineF2 = w[2];
  s.m_nMagazine = w[3];
  s.m_nPage = w[4];
  s.m_nVbiLine1 = w[5];
  s.m_nVbiLine2 = w[6];
  s.m_nReserved[0] = w[7];
  s.m_nReserved[1] = w[8];
  s.m_nReserved[2] = w[9];
  s.m_nFillerType = w[10];
  s.m_nNationalOption = w[11];
  return s;
}

// Rewinds to the first cache item and drops packets still waiting. The page settings and the
// sequence counter carry on unchanged.
void CTeletextEncoder::Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame) {
  m_pacing.Configure(nVideoFrameRate, nTimeCodeMode, nStartFrame);
  m_nFrameCount = 0;
  m_nNextItem = 0;
  m_queue.clear();
}

void CTeletextEncoder::BuildHeader(uint8_t* p, bool bNull) const {
  PutAddress(p, m_settings.m_nMagazine, 0);
  // 0xFF makes both page digits 15, above any decimal digit, so a decoder takes the header as time
  // filling and opens no page.
  const int nPage = bNull ? 0xFF : m_settings.m_nPage;
  p[2] = TeletextHamming84Encode(nPage & 0x0F);
  p[3] = TeletextHamming84Encode((nPage >> 4) & 0x0F);
  p[4] = TeletextHamming84Encode(0);                     // S1
  p[5] = TeletextHamming84Encode(bNull ? 0 : 0x8);       // S2, C4 erase page
  p[6] = TeletextHamming84Encode(0);                     // S3
  p[7] = TeletextHamming84Encode(bNull ? 0 : 0x8);       // S4, C5 newsflash 0, C6 subtitle
  p[8] = TeletextHamming84Encode(bNull ? 0 : 0x3);       // C7 suppress header, C8 update
  // Option 5 gives 0x1 | 5 << 1 = 0xB.
  p[9] = TeletextHamming84Encode(0x1 | ((m_settings.m_nNationalOption & 7) << 1));  // C11 serial, C12-C14
  for (int i = 10; i < 42; ++i) p[i] = TeletextOddParity(' ');
}

void CTeletextEncoder::BuildFiller(uint8_t* p) const {
  if (m_settings.m_nFillerType == 1) {
    BuildHeader(p, true);
    return;
  }
  PutAddress(p, m_settings.m_nMagazine, 31);
  for (int i = 2; i < 42; ++i) p[i] = TeletextHamming84Encode(i & 0x0F);
}

// The header goes first because rows count only for a page already opened. An item without entries
// queues the header alone, and its erase bit clears the screen.
void CTeletextEncoder::QueuePage(const CTeletextCacheItem& item) {
  // One buffer serves all packets: the queue stores copies, and each branch below rewrites all 42
  // bytes.
  std::vector<uint8_t> packet(kPacketBytes);
  BuildHeader(packet.data(), false);
  m_queue.push_back(packet);
  const size_t nEntries = item.EntryCount();
  for (size_t e = 0; e < nEntries; ++e) {
    const uint8_t* entry = item.m_data.data() + e * CTeletextCacheItem::kEntrySize;
    const int nRow = entry[0];
    if (nRow == 26) {
      PutAddress(packet.data(), m_settings.m_nMagazine, 26);
      packet[2] = TeletextHamming84Encode(entry[1]);
      for (int t = 0; t < 13; ++t) {
        const uint8_t* trip = entry + 2 + 3 * t;
        // Packs address, mode and data into 18 bits: 5, 15 and 35 give 5 + 960 + 71680 = 72645.
        const uint32_t v = (trip[0] & 0x3F) | ((trip[1] & 0x1F) << 6) | (uint32_t(trip[2] & 0x7F) << 11);
        TeletextHamming2418Encode(v, packet.data() + 3 + 3 * t);
      }
    } else if (nRow >= 1 && nRow <= 23) {
      PutAddress(packet.data(), m_settings.m_nMagazine, nRow);
      for (int i = 0; i < 40; ++i) packet[2 + i] = TeletextOddParity(entry[1 + i]);
    } else {
      continue;
    }
    m_queue.push_back(packet);
  }
}

// Needs room for 61 bytes at pOut, and each call uses up one sequence number.
size_t CTeletextEncoder::BuildSdp(const uint8_t* pPacket, int nLine, bool bField1, uint8_t* pOut) {
  constexpr uint8_t kSdpLength = 58;  // identifier 2, length, format code, 5 descriptors, 45, footer 4
  pOut[0] = 0x43;
  pOut[1] = 0x02;
  pOut[2] = kSdpLength;
  uint8_t* s = pOut + 3;
  s[0] = 0x51;
  s[1] = 0x15;
  s[2] = kSdpLength;
  s[3] = 0x02;  // WST teletext subtitles
  std::memset(s + 4, 0, 5);
  s[4] = static_cast<uint8_t>((bField1 ? 0x80 : 0x00) | (nLine & 0x1F));
  s[9] = 0x55;
  s[10] = 0x55;
  s[11] = 0x27;
  std::memcpy(s + 12, pPacket, kPacketBytes);
  s[54] = 0x74;
  s[55] = static_cast<uint8_t>(m_wSequence >> 8);
  s[56] = static_cast<uint8_t>(m_wSequence);
  uint8_t sum = 0;
  for (int i = 0; i < 57; ++i) sum = static_cast<uint8_t>(sum + s[i]);
  // Brings the sum of all 58 bytes to zero modulo 256: a sum of 0x30 gives 0xD0.
  s[57] = static_cast<uint8_t>(0x100 - sum);
  ++m_wSequence;
  return 3 + kSdpLength;
}

int CTeletextEncoder::EncodeFrame(const CTeletextCache& cache, uint8_t* pPacket1, size_t* pLength1,
                                  uint8_t* pPacket2, size_t* pLength2) {
  if (pLength1) *pLength1 = 0;
  if (pLength2) *pLength2 = 0;
  // Every item due by now is queued, even one whose frame was passed over. The index holds only
  // while no item is inserted before it.
  const uint32_t nFrame = CurrentDocumentFrame();
  const auto& items = cache.Items();
  while (m_nNextItem < items.size() && items[m_nNextItem].m_nFrame <= nFrame) QueuePage(items[m_nNextItem++]);

  int nCount = 0;
  // Odd frames send nothing at double rate, yet pages are still queued and the pacing still
  // advances.
  const bool bSkip = m_settings.m_nDoubleRate && (m_nFrameCount & 1);
  if (!bSkip) {
    const int lines[2] = {m_settings.m_nVbiLine1, m_settings.m_nVbiLine2};
    uint8_t* outs[2] = {pPacket1, pPacket2};
    size_t* lens[2] = {pLength1, pLength2};
    for (int k = 0; k < 2; ++k) {
      if (k == 1 && lines[1] == 0) break;
      // Checked before the queue is popped, so a missing buffer loses no packet.
      if (!outs[k] || !lens[k]) break;
      std::vector<uint8_t> packet(kPacketBytes);
      if (!m_queue.empty()) {
        packet = std::move(m_queue.front());
        m_queue.pop_front();
      } else if (m_settings.m_nFillerType == 0 || m_settings.m_nFillerType == 1) {
        BuildFiller(packet.data());
      } else {
        break;
      }
      const bool bField1 = lines[k] <= 313;
      *lens[k] = BuildSdp(packet.data(), bField1 ? lines[k] : lines[k] - 313, bField1, outs[k]);
      ++nCount;
    }
  }
  m_pacing.AdvanceFrame();
  ++m_nFrameCount;
  return nCount;
}
