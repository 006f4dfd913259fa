// The H.264 caption splice (see H264CaptionSplice.h).
#include "media/outside/H264CaptionSplice.h"

#include <cstring>
#include <string>
#include <string_view>

bool CH264UnitScanner::Feed(const uint8_t* p, size_t n, const UnitFn& fn) {
  if (m_bDamaged) return false;
  m_buf.insert(m_buf.end(), p, p + n);
  const int64_t end = End();
  int64_t j = m_nScan;
  while (j < end) {
    const uint8_t* b = m_buf.data() - m_nBase;  // indexed by stream offset
    const void* hit = std::memchr(b + j, 1, static_cast<size_t>(end - j));
    if (!hit) {
      j = end;
      break;
    }
    j = static_cast<const uint8_t*>(hit) - b;
    if (b[j - 1] != 0 || b[j - 2] != 0) {
      ++j;
      continue;
    }
    const int64_t code = j - 2;
    if (!Close(code, fn)) return false;
    m_bOpen = true;
    m_open = Unit{};
    m_open.nStart = code > 0 && m_buf[static_cast<size_t>(code - 1 - m_nBase)] == 0 ? code - 1 : code;
    m_open.nHeader = code + 3;
    // Start codes cannot overlap: the next one's 01 byte is two bytes past this one's header at the least.
    j = code + 5;
  }
  m_nScan = j;
  if (m_bOpen && End() - m_open.nStart > kMaxUnit) {
    m_bDamaged = true;
    m_buf.clear();
    m_buf.shrink_to_fit();
    return false;
  }
  return true;
}

bool CH264UnitScanner::Finish(const UnitFn& fn) { return !m_bDamaged && Close(End(), fn); }

bool CH264UnitScanner::Close(int64_t nNextCode, const UnitFn& fn) {
  if (!m_bOpen) return true;
  m_bOpen = false;
  Unit u = m_open;
  if (u.nHeader >= End()) return true;  // a start code at the very end begins no unit
  const uint8_t* b = m_buf.data() - m_nBase;
  int64_t end = nNextCode;
  // Zero bytes before the next start code are trailing_zero_8bits (or its zero_byte), not the unit's.
  while (end > u.nHeader && b[end - 1] == 0) --end;
  u.nEnd = end;
  u.nType = b[u.nHeader] & 0x1F;
  const std::string_view held(reinterpret_cast<const char*>(m_buf.data()), m_buf.size());
  u.bFirstSlice = IsFirstSliceOfPicture(held, {static_cast<size_t>(u.nStart - m_nBase), static_cast<size_t>(u.nHeader - m_nBase),
                                               static_cast<size_t>(u.nEnd - m_nBase), u.nType});
  u.p = b + u.nHeader;
  return fn(u);
}

void CH264UnitScanner::Release(int64_t nUpTo) {
  m_nRelease = std::max(m_nRelease, nUpTo);
  // The two bytes before the next one looked at, and the zero byte before a start code there, stay.
  int64_t keep = std::min(m_nRelease, m_nScan - 3);
  if (m_bOpen) keep = std::min(keep, m_open.nStart);
  const int64_t drop = keep - m_nBase;
  // The held bytes move down once at least as many can go, and a megabyte.
  if (drop < (int64_t(1) << 20) || static_cast<size_t>(drop) * 2 < m_buf.size()) return;
  m_buf.erase(m_buf.begin(), m_buf.begin() + drop);
  m_nBase = keep;
}

CH264CaptionSplicer::CH264CaptionSplicer(CAheadFrames& captions, std::vector<uint8_t> leading,
                                         std::optional<std::vector<int64_t>> display, H264SpliceEmitFn emit)
    : m_bFromHeaders(!display), m_emit(std::move(emit)), m_captions(captions), m_padding(std::move(leading)) {
  if (m_bFromHeaders) return;
  m_display = std::move(*display);
  int64_t nLast = -1;
  for (int64_t d : m_display) nLast = std::max(nLast, d);
  m_shownOnce.assign(static_cast<size_t>(nLast + 1), false);
  for (int64_t d : m_display)
    if (d >= 0) m_shownOnce[static_cast<size_t>(d)] = true;
  m_nShown = nLast + 1;
}

bool CH264CaptionSplicer::Feed(const uint8_t* p, size_t n) {
  if (m_bFailed) return false;
  if (!m_scanner.Feed(p, n, [this](const CH264UnitScanner::Unit& u) { return OnUnit(u); }) || !Pump(false))
    m_bFailed = true;
  return !m_bFailed;
}

bool CH264CaptionSplicer::Finish() {
  if (m_bFailed) return false;
  const bool bOk = m_scanner.Finish([this](const CH264UnitScanner::Unit& u) { return OnUnit(u); });
  if (!bOk || (m_bFromHeaders && !m_order.Finish())) {
    m_bNeedsDecode = m_bNeedsDecode || m_order.Failed();
    m_bFailed = true;
    return false;
  }
  if (m_bFromHeaders) TakePlaced();
  if (!Pump(true)) m_bFailed = true;
  return !m_bFailed;
}

bool CH264CaptionSplicer::OnUnit(const CH264UnitScanner::Unit& u) {
  if (u.bFirstSlice) {
    Picture pic{u.nStart, kPending};
    if (!m_bFromHeaders)
      pic.nDisplay = m_nPictures < static_cast<int64_t>(m_display.size()) ? m_display[static_cast<size_t>(m_nPictures)] : -1;
    m_pictures.push_back(pic);
    ++m_nPictures;
  }
  if (!m_bFromHeaders) return true;
  if (u.nEnd <= u.nHeader || !m_order.Unit(u.p, static_cast<size_t>(u.nEnd - u.nHeader), u.bFirstSlice)) {
    m_bNeedsDecode = true;
    return false;
  }
  TakePlaced();
  return true;
}

void CH264CaptionSplicer::TakePlaced() {
  for (const auto& [coded, shown] : m_order.TakePlaced()) {
    m_pictures[static_cast<size_t>(coded - m_nFirstPicture)].nDisplay = shown;
    m_nShown = shown + 1;
  }
}

bool CH264CaptionSplicer::Pump(bool bEnd) {
  while (!m_pictures.empty()) {
    const Picture pic = m_pictures.front();
    if (!EmitTo(pic.nInsert)) return false;
    if (pic.nDisplay == kPending) return true;  // its caption goes in once its place is known
    if (pic.nDisplay >= 0) {
      const std::vector<uint8_t>& t = Frame(pic.nDisplay);
      const int n = static_cast<int>(std::min<size_t>(t.size() / 3, 31));
      if (n > 0) {
        const std::string sei = BuildA53SeiNalUnit(t.data(), n);
        if (!m_emit(reinterpret_cast<const uint8_t*>(sei.data()), sei.size(), false)) return false;
      }
      Took(pic.nDisplay);
    }
    m_pictures.pop_front();
    ++m_nFirstPicture;
  }
  return EmitTo(bEnd ? m_scanner.End() : m_scanner.Settled());
}

bool CH264CaptionSplicer::EmitTo(int64_t nTo) {
  if (nTo <= m_nEmitted) return true;
  if (!m_emit(m_scanner.At(m_nEmitted), static_cast<size_t>(nTo - m_nEmitted), true)) return false;
  m_nEmitted = nTo;
  m_scanner.Release(m_nEmitted);
  return true;
}

const std::vector<uint8_t>& CH264CaptionSplicer::Frame(int64_t nDisplay) {
  // Frames the captions do not reach carry the padding of the last one that had data.
  while (m_nFrameBase + static_cast<int64_t>(m_frames.size()) <= nDisplay) {
    std::vector<uint8_t> t = m_captions.Next();
    m_padding.Fill(t);
    m_frames.push_back({std::move(t), false});
  }
  return m_frames[static_cast<size_t>(nDisplay - m_nFrameBase)].triplets;
}

void CH264CaptionSplicer::Took(int64_t nDisplay) {
  m_frames[static_cast<size_t>(nDisplay - m_nFrameBase)].bTaken = true;
  // A frame goes once its picture took it, or when no picture shows it.
  while (!m_frames.empty() &&
         (m_frames.front().bTaken || (!m_bFromHeaders && !m_shownOnce[static_cast<size_t>(m_nFrameBase)]))) {
    m_frames.pop_front();
    ++m_nFrameBase;
  }
}
