// CEA-708 side of the caption encoder: transcoders, DTVCC packets, service descriptors, pacing.
#include "codec/Cea708Encoder.h"

#include "document/CaptionEmbedSettings.h"

#include <algorithm>

namespace {

// Turns 608 pairs into per-service command queues and packs these, together with source triplets,
// into DTVCC packets. SetupServices assigns a service and language to each transcoder,
// FeedTranscoders appends their commands to the queue of that service, and BuildDtvccPacket drains
// the queues into the triplets of one frame. Source data has priority, and the bytes left of an
// open source packet are tracked across calls so that no packet of ours lands inside it.
// BuildServiceInfo describes the resulting services. Configure comes first, as it sets the pacing
// and frame rate.
constexpr uint32_t kDefaultMap = 0x00020281;

}  // namespace

const char* Cea708LanguageCode(int nIndex) {
  static constexpr const char* kCodes[10] = {"", "eng", "spa", "fre", "por", "ger", "dan", "ita", "fin", "swe"};
  return nIndex >= 0 && nIndex < 10 ? kCodes[nIndex] : "";
}

CCea708Encoder::CCea708Encoder() {
  for (int c = 0; c < 4; ++c) m_transcoders[c].Setup(c, 0, "");
}

void CCea708Encoder::Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame) {
  m_pacing.Configure(nVideoFrameRate, nTimeCodeMode, nStartFrame);
  // Restarting the slot count makes the next 608 slot belong to field 1 again.
  m_nSlot = 0;
  m_nFrameRateByte = CCdp::FrameRateByteForVideoRate(nVideoFrameRate);
}

void CCea708Encoder::SetupServices(const CaptionEmbedSettings* pSettings) {
  m_bFieldUsed[0] = m_bFieldUsed[1] = false;
  m_strFieldLanguage[0].clear();
  m_strFieldLanguage[1].clear();
  for (int c = 0; c < 4; ++c) {
    int nService = 0, nLanguage = 0;
    if (pSettings) {
      // The program feeding the channel: with several programs the enabled one on that channel, else the
      // current program when it is on that channel.
      const CaptionEmbedProgram* pProgram = nullptr;
      if (pSettings->m_bMultiplePrograms) {
        for (const CaptionEmbedProgram& p : pSettings->m_programs)
          if (p.m_bEnable && (p.m_wChannelMask & (1u << c))) {
            pProgram = &p;
            break;
          }
      } else {
        const int n = std::clamp(pSettings->m_nCurrentProgram, 0, 5);
        if (pSettings->m_programs[n].m_wChannelMask & (1u << c)) pProgram = &pSettings->m_programs[n];
      }
      // CC1 and CC2 share entry 0, CC3 and CC4 entry 1. The first channel of a field that has a
      // program sets the language.
      if (pProgram && !m_bFieldUsed[c / 2]) {
        m_bFieldUsed[c / 2] = true;
        const uint32_t dwLanguages = (pProgram->m_dwLanguageMap & 0x80) ? pProgram->m_dwLanguageMap : kDefaultMap;
        const int n = (dwLanguages >> (8 * c)) & 0x3F;
        m_strFieldLanguage[c / 2] = Cea708LanguageCode(n > 9 ? 0 : n);
      }
      if (pProgram) {
        // Bit 7 of byte 0 marks a map as set; an unset map holds the defaults.
        const uint32_t dwServices = (pProgram->m_dwServiceMap & 0x80) ? pProgram->m_dwServiceMap : kDefaultMap;
        const uint32_t dwLanguages = (pProgram->m_dwLanguageMap & 0x80) ? pProgram->m_dwLanguageMap : kDefaultMap;
        // Each channel has one byte, of which the low six bits count. The default map gives CC1
        // service 1 (0x81 & 0x3F), CC2 and CC3 service 2, and CC4 none.
        nService = (dwServices >> (8 * c)) & 0x3F;
        nLanguage = (dwLanguages >> (8 * c)) & 0x3F;
      }
    }
    // Numbers above 6 become 0, because FeedTranscoders uses the service less one as an index into
    // six queues.
    m_transcoders[c].Setup(c, nService > 6 ? 0 : nService, Cea708LanguageCode(nLanguage > 9 ? 0 : nLanguage));
  }
}

void CCea708Encoder::FeedTranscoders(int nField, uint8_t b1, uint8_t b2) {
  std::vector<CTranscoder::Command> out;
  for (CTranscoder& t : m_transcoders) {
    if (!t.IsEnabled()) continue;
    out.clear();
    t.Feed(nField, b1, b2, out);
    // Transcoders set to the same service share its queue, in the order their commands arise.
    for (auto& cmd : out) m_queues[t.GetService() - 1].push_back(std::move(cmd));
  }
}

void CCea708Encoder::QueueServiceCommand(int nService, const std::vector<uint8_t>& command) {
  // A block holds at most 31 bytes. A longer command would never fit and would hold up its queue
  // for good.
  if (nService < 1 || nService > kServices || command.empty() || command.size() > 31) return;
  m_queues[nService - 1].push_back(command);
}

void CCea708Encoder::AddDtvccData(uint8_t nMarker, uint8_t b1, uint8_t b2) {
  const int nType = nMarker & 3;
  // Only triplets with the valid bit and type 2 or 3 are kept; 608 pairs do not belong in this
  // queue.
  if (!(nMarker & 0x04) || nType < 2) return;
  m_passThrough.push_back(Cea708TripleWord(static_cast<uint8_t>(0xF8 | 0x04 | nType), b1, b2));
}

bool CCea708Encoder::HasQueuedData() const {
  for (const auto& q : m_queues)
    if (!q.empty()) return true;
  return !m_passThrough.empty();
}

int CCea708Encoder::BuildDtvccPacket(int nTriplets, uint32_t* pTriples) {
  if (nTriplets <= 0 || !pTriples) return 0;
  int nUsed = 0;
  // Source data first, as it came; a source packet is never interrupted by one of ours.
  while (nUsed < nTriplets && !m_passThrough.empty()) {
    const uint32_t w = m_passThrough.front();
    m_passThrough.pop_front();
    if ((Cea708TripleMarker(w) & 3) == 3) {
      // The low six bits of a packet header give its size in byte pairs, with 0 for 128 bytes. A
      // header of C5 means 10 bytes, of which 8 are left after this triplet.
      const size_t nCode = Cea708TripleData1(w) & 0x3F;
      m_nSourcePacketLeft = (nCode ? nCode * 2 : 128) - 2;
    } else {
      m_nSourcePacketLeft = m_nSourcePacketLeft > 2 ? m_nSourcePacketLeft - 2 : 0;
    }
    pTriples[nUsed++] = w;
  }
  const int nFree = nTriplets - nUsed;
  bool bQueued = false;
  for (const auto& q : m_queues) bQueued = bQueued || !q.empty();
  // Our packet waits until the source queue is empty and its last packet complete. It needs two
  // triplets, since one would hold just the packet and block headers.
  if (m_passThrough.empty() && m_nSourcePacketLeft == 0 && nFree >= 2 && bQueued) {
    const size_t nCapacity = std::min<size_t>(128, size_t(nFree) * 2);
    std::vector<uint8_t> packet(1, 0);  // header byte, below
    for (int s = 0; s < kServices; ++s) {
      auto& q = m_queues[s];
      if (q.empty() || packet.size() + 2 > nCapacity) continue;
      std::vector<uint8_t> block;
      // Commands are moved whole. One that does not fit stays at the front of its queue for a
      // later packet, which keeps the order within the service.
      while (!q.empty() && block.size() + q.front().size() <= 31 &&
             packet.size() + 1 + block.size() + q.front().size() <= nCapacity) {
        block.insert(block.end(), q.front().begin(), q.front().end());
        q.pop_front();
      }
      if (block.empty()) continue;
      // The service number sits in the top three bits and the size in the low five: 5 bytes for
      // service 2 give 0x45.
      packet.push_back(static_cast<uint8_t>((s + 1) << 5 | block.size()));
      packet.insert(packet.end(), block.begin(), block.end());
    }
    if (packet.size() > 1) {
      // The capacity is even, so this extra byte never exceeds it.
      if (packet.size() & 1) packet.push_back(0x00);  // a null block header pads to whole triplets
      const size_t nCode = packet.size() == 128 ? 0 : packet.size() / 2;
      // The two-bit sequence number sits above the size code: 10 bytes with sequence 2 give 0x85.
      packet[0] = static_cast<uint8_t>(m_nPacketSequence << 6 | nCode);
      m_nPacketSequence = (m_nPacketSequence + 1) & 3;
      for (size_t i = 0; i < packet.size(); i += 2)
        pTriples[nUsed++] = Cea708TripleWord(i == 0 ? 0xFF : 0xFE, packet[i], packet[i + 1]);
    }
  }
  // Counted before the padding, so that a result of 0 tells the caller the triplets are all
  // filler.
  const int nData = nUsed;
  while (nUsed < nTriplets) pTriples[nUsed++] = Cea708TripleWord(0xFA, 0x00, 0x00);
  return nData;
}

void CCea708Encoder::KeepSourceServiceInfo(const CCdpServiceInfo& info) {
  if (info.m_bPresent) m_sourceInfo = info;
}

void CCea708Encoder::BuildServiceInfo(CCdpServiceInfo& info) const {
  info = CCdpServiceInfo{};
  for (int f = 0; f < 2; ++f)
    if (m_bFieldUsed[f]) info.AddLine21Service(f + 1, m_strFieldLanguage[f].c_str());
  bool bServices[64] = {};
  for (const CTranscoder& t : m_transcoders) {
    // Two transcoders on one service yield a single descriptor, with the language of the first.
    if (!t.IsEnabled() || bServices[t.GetService()]) continue;
    bServices[t.GetService()] = true;
    info.AddDigitalService(t.GetService(), t.GetLanguage().c_str());
  }
  // The source's descriptors of services we do not write ourselves.
  for (int i = 0; i < m_sourceInfo.m_nCount && info.m_nCount < CCdpServiceInfo::kMaxEntries; ++i) {
    const CCdpServiceEntry& e = m_sourceInfo.m_entries[i];
    // Bit 7 of byte 4 marks a digital service, numbered in the low six bits; otherwise bit 0
    // selects the line-21 field. Our own descriptor wins over the source's for the same service or
    // field.
    const bool bDigital = (e.m_bytes[4] & 0x80) != 0;
    if (bDigital && bServices[e.m_bytes[4] & 0x3F]) continue;
    if (!bDigital && m_bFieldUsed[e.m_bytes[4] & 1]) continue;
    info.m_entries[info.m_nCount++] = e;
    info.m_bPresent = true;
  }
  // The whole list goes into one packet, so it is both the start and the end.
  if (info.m_bPresent) info.m_bStart = info.m_bComplete = true;
}
