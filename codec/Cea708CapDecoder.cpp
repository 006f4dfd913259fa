// The CEA-708 part of the caption decoder: DTVCC triplets and caption distribution packets go to the
// service decoder; the rows it writes go out through the decoder's sink like the 608 rows, with the
// row notice and the current row.
#include "codec/CCapDecoder.h"
#include "codec/CCdp.h"
#include "codec/CDtvccDecoder.h"
#include "document/CTimecode.h"

// Routes DTVCC data to a service decoder made on first use and passes its finished rows to the
// owner's sink. Get708 hands over the channel mask and time-code mode each time it is called, so a
// change counts from the next triplet. Triplets come singly through AddDtvccData or in a packet
// through DecodeCdp, which sends 608 pairs to Feed instead. WriteRow is the way back and shares
// the owner's failure flag and row counter.
struct CCapDecoder::Dtvcc708 : ICaptionRowSink {
  explicit Dtvcc708(CCapDecoder& owner) : m_owner(owner) { m_decoder.SetSink(this); }

  bool WriteRow(const CaptionRowOut& row) override {
    if (m_owner.m_bSinkFailed || !m_owner.m_pSink) return false;
    // While retrieving without document updates, a row counts as accepted but is neither stored
    // nor numbered, so the service decoder keeps running.
    if (m_owner.m_bRetrieving && m_owner.m_bNoDocumentUpdate) return true;
    if (!m_owner.m_pSink->WriteRow(row)) {
      m_owner.m_bSinkFailed = true;
      return false;
    }
    ++m_owner.m_nCurrentRow;
    m_owner.m_bRowsChanged = true;
    if (m_owner.m_pNotify) m_owner.m_pNotify->OnRowWritten(m_owner.m_nCurrentRow, row.m_nChannel);
    return true;
  }
  // The services wanted: CaptionChannelMask bits 0x200 to 0x4000.
  void Prepare() {
    // The shift brings service 1 from bit 9 to bit 0: a mask of 0x600 becomes 3, services 1 and 2.
    m_decoder.SetServiceMask((m_owner.m_nChannelMask >> kCaptionChannelService1) & 0x3F);
    m_decoder.SetTimeCodeMode(m_owner.m_nTimeCodeMode);
  }

  CCapDecoder& m_owner;
  CDtvccDecoder m_decoder;
  CCdpServiceInfo m_serviceInfo;
  bool m_bAnyData = false;
};

void CCapDecoder::Dtvcc708Deleter::operator()(Dtvcc708* p) const { delete p; }

CCapDecoder::Dtvcc708& CCapDecoder::Get708() {
  if (!m_p708) m_p708.reset(new Dtvcc708(*this));
  m_p708->Prepare();
  return *m_p708;
}

void CCapDecoder::Reset708() {
  if (!m_p708) return;
  m_p708->m_decoder.Reset();
  m_p708->m_serviceInfo = CCdpServiceInfo{};
  m_p708->m_bAnyData = false;
}

void CCapDecoder::Flush708() {
  if (!m_p708 || !m_p708->m_bAnyData) return;
  Dtvcc708& d = Get708();
  d.m_decoder.Flush(d.m_decoder.LastFrame());
}

void CCapDecoder::AddDtvccData(uint32_t nFrame, uint8_t nMarker, uint8_t nData1, uint8_t nData2) {
  Dtvcc708& d = Get708();
  d.m_bAnyData = true;
  d.m_decoder.AddTriplet(nFrame, nMarker, nData1, nData2);
}

void CCapDecoder::AddDtvccData(const CTimecode& tc, uint8_t nMarker, uint8_t nData1, uint8_t nData2) {
  // The mode must be set before the call below, where Get708 hands it to the service decoder.
  m_nTimeCodeMode = tc.GetMode();
  AddDtvccData(static_cast<uint32_t>(tc.GetFrames()), nMarker, nData1, nData2);
}

void CCapDecoder::DecodeCdp(const CCdp& cdp, uint32_t nFrame) {
  // A packet without service information leaves the last one received in place.
  if (cdp.m_serviceInfo.m_bPresent) Get708().m_serviceInfo = cdp.m_serviceInfo;
  const int n = cdp.m_nTriplets < CCdp::kMaxTriplets ? cdp.m_nTriplets : CCdp::kMaxTriplets;
  for (int i = 0; i < n; ++i) {
    const CCdpTriplet& t = cdp.m_triplets[i];
    if (!t.IsValid()) continue;
    // Types 0 and 1 are 608 pairs, with the type as field number. DTVCC triplets are decoded even
    // when 608 pairs are skipped; WriteRow then drops their rows.
    if (t.CcType() <= 1) {
      if (!(m_bRetrieving && m_bNoDocumentUpdate)) Feed(t.m_nData1, t.m_nData2, t.CcType(), nFrame);
    } else {
      AddDtvccData(nFrame, t.m_nMarker, t.m_nData1, t.m_nData2);
    }
  }
}

void CCapDecoder::DecodeCdp(const CCdp& cdp, const CTimecode& tc) {
  m_nTimeCodeMode = tc.GetMode();
  DecodeCdp(cdp, static_cast<uint32_t>(tc.GetFrames()));
}

const CCdpServiceInfo& CCapDecoder::GetCdpServiceInfo() { return Get708().m_serviceInfo; }
