// The CEA-708 part of the caption encoder: transcoders, DTVCC packets, service descriptors and the caption
// distribution packet of each video frame (SMPTE 334-2 cc_data: the frame's 608 field slots first, then
// DTVCC data up to the frame rate's cc_count).
#include "codec/CCapEncoder.h"
#include "codec/CCdp.h"
#include "codec/Cea608Codes.h"
#include "codec/Cea708Encoder.h"

// Builds the caption packet of one video frame and keeps the 708 state in a helper encoder made on
// first use. EncodeFrame708 takes the frame's 608 pairs first, adds parity, feeds them to the
// transcoders, then fills the remaining triplets with DTVCC data and advances the pacing.
// PassThroughCdp puts the content of a source packet into the same queues, so it goes out with
// later frames. Configure708 sets the pacing on which the slot and triplet counts rest.
void CCapEncoder::Cea708Deleter::operator()(CCea708Encoder* p) const { delete p; }

CCea708Encoder& CCapEncoder::Get708() {
  if (!m_p708) m_p708.reset(new CCea708Encoder);
  return *m_p708;
}

void CCapEncoder::Configure708(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame, bool bReset) {
  CCea708Encoder& e = Get708();
  if (bReset) {
    // A reset starts from a fresh encoder, which drops queued commands, waiting source triplets,
    // sequence numbers and source descriptors. The services must be copied out before the move
    // overwrites them.
    CCea708Encoder fresh;
    for (int c = 0; c < 4; ++c)  // the services chosen stay
      fresh.m_transcoders[c].Setup(c, e.m_transcoders[c].GetService(), e.m_transcoders[c].GetLanguage());
    e = std::move(fresh);
  }
  e.Configure(nVideoFrameRate, nTimeCodeMode, nStartFrame);
}

int CCapEncoder::Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame,
                           const CaptionEmbedSettings* pSettings, bool bReset) {
  const int n = Configure(nVideoFrameRate, nTimeCodeMode, nStartFrame, bReset);
  // Settings are applied after the reset so that they replace the services it carried over; null
  // keeps those.
  if (pSettings) SetupServices(pSettings);
  return n;
}

void CCapEncoder::SetupServices(const CaptionEmbedSettings* pSettings) { Get708().SetupServices(pSettings); }

void CCapEncoder::FeedTranscoders(int nField, uint8_t b1, uint8_t b2) { Get708().FeedTranscoders(nField, b1, b2); }

int CCapEncoder::BuildDtvccPacket(int nTriplets, uint32_t* pTriples) {
  return Get708().BuildDtvccPacket(nTriplets, pTriples);
}

void CCapEncoder::BuildServiceInfo(CCdpServiceInfo& info) { Get708().BuildServiceInfo(info); }

void CCapEncoder::AddDtvccData(uint8_t nMarker, uint8_t b1, uint8_t b2) { Get708().AddDtvccData(nMarker, b1, b2); }

void CCapEncoder::PassThroughCdp(const CCdp& cdp, const CCaptionCache* pCache) {
  CCdp packet = cdp;
  // A packet held only as raw bytes is parsed here; a damaged one is dropped (one that only lacks its
  // flagged service information keeps its cc_data).
  if (packet.m_nLength && !CdpCcDataUsable(packet.Parse())) return;
  Get708().KeepSourceServiceInfo(packet.m_serviceInfo);
  for (int i = 0; i < packet.m_nTriplets && i < CCdp::kMaxTriplets; ++i) {
    const CCdpTriplet& t = packet.m_triplets[i];
    if (!t.IsValid()) continue;
    // Parity is stripped here because EncodeFrame708 adds it again on output.
    if (t.CcType() <= 1) QueuePair(t.CcType(), t.m_nData1 & 0x7F, t.m_nData2 & 0x7F, pCache);
    else AddDtvccData(t.m_nMarker, t.m_nData1, t.m_nData2);
  }
}

bool CCapEncoder::EncodeFrame708(CCdp& cdp, const CCaptionCache* pCache) {
  CCea708Encoder& e = Get708();
  if (pCache) QueueCachedData(e.CurrentDocumentFrame(), *pCache);
  bool bData = false;
  cdp.m_nTriplets = 0;
  const int nSlots = e.SlotsThisFrame();
  for (int i = 0; i < nSlots; ++i) {
    const int nField = e.NextSlotField();
    uint8_t b1 = 0, b2 = 0;
    GetNextPair(nField, &b1, &b2);
    // Tested before parity is added, since odd parity turns an empty 00 into 80.
    bData = bData || b1 || b2;
    b1 = Cea608OddParity(b1);
    b2 = Cea608OddParity(b2);
    cdp.AddTriplet(nField ? 0xFD : 0xFC, b1, b2);
    // Feeding comes before BuildDtvccPacket, so commands made from this frame's pairs can leave in
    // the same frame.
    FeedTranscoders(nField, b1, b2);
  }
  const int nDtvcc = e.CcCount() - nSlots;
  if (nDtvcc > 0) {
    uint32_t triples[CCdp::kMaxTriplets];
    // The room is also capped by what the packet can still hold, which keeps the writes inside
    // triples. With a count of 20 and 2 slots, 18 triplets remain.
    const int nRoom = nDtvcc < CCdp::kMaxTriplets - cdp.m_nTriplets ? nDtvcc : CCdp::kMaxTriplets - cdp.m_nTriplets;
    if (BuildDtvccPacket(nRoom, triples) > 0) bData = true;
    // BuildDtvccPacket pads up to nRoom, so each entry read here has been set.
    for (int i = 0; i < nRoom; ++i)
      cdp.AddTriplet(Cea708TripleMarker(triples[i]), Cea708TripleData1(triples[i]), Cea708TripleData2(triples[i]));
  }
  BuildServiceInfo(cdp.m_serviceInfo);
  cdp.m_wSequenceCounter = e.NextCdpSequence();
  cdp.Build(e.FrameRateByte());
  e.AdvanceFrame();
  return bData;
}

void CCapEncoder::EncodeFrame(CCdp& cdp, const CCaptionCache* pCache) { EncodeFrame708(cdp, pCache); }

// The result is inverted: TRUE means that the frame held no caption data. Without a cache, only
// pairs already queued are sent.
bool CCapEncoder::EncodeLiveFrame(CCdp& cdp) { return !EncodeFrame708(cdp, nullptr); }
