// Caption device facade: the device send of built bytes, and the SkyMicro's caption lines (raw CEA-608
// pairs, or SMPTE 334-2 caption distribution packets in the KWV caption file's letter-compressed text, as
// the device reports it wants them).
#include <cstdio>
#include <mutex>

#include "codec/CCdp.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDeviceHost.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "platform/Parity.h"

namespace {

// A line to the SkyMicro is SOH, a letter for its kind, the body and ETX.
constexpr uint8_t SOH = 0x01, ETX = 0x03;
constexpr size_t kMaxLine = 4094;       // bytes of a line before its ETX
constexpr int kMaxCdpLinesPerCall = 8;

// VideoFrameRate index and packets per line of a reply level.
struct LevelRate {
  int nRate;
  int nPackets;
};

// Level 2, for example, gives rate index 4 with four packets in each line, while level 4 gives
// index 2 with one.
LevelRate RateOfLevel(int level) {
  switch (level) {
    case 2: return {4, 4};
    case 3: return {3, 4};
    case 4: return {2, 1};
    case 6: return {0, 1};
    case 7: return {5, 2};
    case 8: return {6, 2};
    case 9: return {7, 2};
    default: return {1, 1};   // 29.97 for 0, 1, 5 and every level above 9
  }
}

// Serialises the SkyMicro's encoder between the output thread and the facade's own sends.
std::mutex& EncoderMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// Wraps the packet with two identifier bytes, a length and a checksum, then writes it as text in
// which single letters replace frequent byte patterns and other bytes become two hex digits.
void CCaptionControl::EncodeKwvLine(const CCdp& cdp, std::string& out) {
  out.clear();
  // Room for 3 header bytes, up to 255 data bytes and the checksum.
  uint8_t pkt[259];
  size_t n = 0;
  pkt[n++] = 0x61;
  pkt[n++] = 0x01;
  pkt[n++] = static_cast<uint8_t>(cdp.m_nLength & 0xFF);
  for (size_t i = 0; i < cdp.m_nLength && n < sizeof pkt; ++i) pkt[n++] = cdp.m_data[i];
  if (n < sizeof pkt) {
    // The checksum is the low byte of the sum of everything before it: 61 01 02 10 20 gives 94.
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += pkt[i];
    pkt[n++] = static_cast<uint8_t>(sum & 0xFF);
  }
  // Checks the remaining length before comparing, so a pattern is never matched beyond the end of
  // the packet.
  auto at = [&](size_t i, std::initializer_list<uint8_t> seq) {
    if (i + seq.size() > n) return false;
    size_t k = i;
    for (uint8_t b : seq)
      if (pkt[k++] != b) return false;
    return true;
  };
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < n;) {
    // Counts up to nine empty triples, written as G for one to O for nine. A run of eleven becomes
    // O followed by H.
    int reps = 0;
    while (reps < 9 && at(i + 3 * reps, {0xFA, 0x00, 0x00})) ++reps;
    if (reps > 0) {
      out += static_cast<char>('G' + reps - 1);
      i += 3 * reps;
    } else if (at(i, {0xFB, 0x80, 0x80})) {
      out += 'P';
      i += 3;
    } else if (at(i, {0xFC, 0x80, 0x80})) {
      out += 'Q';
      i += 3;
    } else if (at(i, {0xFD, 0x80, 0x80})) {
      out += 'R';
      i += 3;
    } else if (at(i, {0x96, 0x69})) {
      out += 'S';
      i += 2;
    } else if (at(i, {0x61, 0x01})) {
      out += 'T';
      i += 2;
    } else if (at(i, {0xE1, 0x00, 0x00, 0x00})) {
      out += 'U';
      i += 4;
    } else if (pkt[i] == 0x00) {
      // Single zeros are tested after the longer patterns, so E1 00 00 00 becomes U rather than
      // E1ZZZ.
      out += 'Z';
      ++i;
    } else {
      out += kHex[pkt[i] >> 4];
      out += kHex[pkt[i] & 15];
      ++i;
    }
  }
}

// The caller must hold the encoder mutex. Each line carries the level's number of packets,
// separated by Y. Without bUntilDry one line is sent whatever nLines says.
bool CCaptionControl::SendCdpLines(CaptionDeviceBlock& block, char letter, int nLines, bool bUntilDry) {
  const int packets = RateOfLevel(block.ReplyLevel).nPackets;
  bool result = true;
  for (int line = 0; line < nLines; ++line) {
    std::string text;
    text += static_cast<char>(SOH);
    text += letter;
    bool dry = false;
    for (int p = 0; p < packets; ++p) {
      CCdp cdp;
      // Each packet overwrites the flag, so the test at the end of the loop goes by the line's
      // last packet.
      dry = m_encoder.EncodeLiveFrame(cdp);
      std::string packet;
      EncodeKwvLine(cdp, packet);
      if (p > 0) text += 'Y';
      text += packet;
    }
    if (text.size() > kMaxLine) text.resize(kMaxLine);
    text += static_cast<char>(ETX);
    result = CapDevSendRaw(&block, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                           false);
    if (!bUntilDry || dry || !result) break;
  }
  return result;
}

bool CCaptionControl::ConfigureCdpOutput(CaptionDeviceBlock& block, bool bSend, bool bFromDocument) {
  // Without an active document, or when the document is not asked for, the encoder is configured
  // with default settings.
  CaptionEmbedSettings settings;
  if (bFromDocument && m_pHost != nullptr) {
    if (CQuilloDoc* doc = m_pHost->ActiveDocument()) doc->GetCaptionExportSettings(settings, false);
  }
  const LevelRate r = RateOfLevel(block.ReplyLevel);
  std::lock_guard<std::mutex> lock(EncoderMutex());
  m_encoder.Configure(r.nRate, 1, 0, &settings, true);
  // Remembered so that SendSkyMicro configures again only when the device's level changes.
  block.AppliedReplyLevel = block.ReplyLevel;
  // Levels 0 and 1 take raw pairs, so only the packet levels get this one D line.
  if (bSend && block.ReplyLevel != 0 && block.ReplyLevel != 1) return SendCdpLines(block, 'D', 1, false);
  return true;
}

bool CCaptionControl::SendSkyMicro(CaptionDeviceBlock& block, const uint8_t* pBytes, int nLength) {
  // Pending input is taken in before the levels are compared, so a newly reported level applies to
  // these bytes already.
  CapDevDrainInput(&block);
  if (block.ReplyLevel != block.AppliedReplyLevel) ConfigureCdpOutput(block, true, false);
  if (nLength <= 0) {
    // Bytes left queued by an earlier call go out on the thread's passes.
    if (block.ReplyLevel >= 2) {
      std::lock_guard<std::mutex> lock(EncoderMutex());
      if (!m_encoder.IsIdle()) return SendCdpLines(block, 'C', kMaxCdpLinesPerCall, true);
    }
    return true;
  }
  // The spare byte leaves room for the final zero that completes an odd count.
  uint8_t buf[kCapDevOutMax + 1];
  int n = 0;
  for (int i = 0; i < nLength && n < kCapDevOutMax;) {
    const uint8_t b = pBytes[i];
    if (b >= 0x01 && b <= 0x1F && i + 1 < nLength && pBytes[i + 1] >= 0x20 && pBytes[i + 1] <= 0x7F) {
      const uint8_t c = pBytes[i + 1];
      // A control pair must start on an even position. With doubling on, 41 14 2C becomes 41 00 14
      // 2C 14 2C.
      if (n % 2 != 0) buf[n++] = 0;
      const int copies = block.DoubleCodes ? 2 : 1;
      for (int k = 0; k < copies && n + 2 <= kCapDevOutMax; ++k) {
        buf[n++] = b;
        buf[n++] = c;
      }
      i += 2;
    } else {
      buf[n++] = b;
      ++i;
    }
  }
  if (n == 0) return true;
  if (n % 2 != 0) buf[n++] = 0;
  if (block.ReplyLevel == 0 || block.ReplyLevel == 1) {
    const bool both = block.ReplyLevel == 1;
    const bool field2 = (block.Channel & kCapChanField2) != 0;
    std::string line;
    line += static_cast<char>(SOH);
    line += both ? 'B' : 'A';
    // The line starts at 2 bytes and grows by 2 or 4, so it stops at 4094 at most and ends on a
    // whole pair.
    for (int i = 0; i + 1 < n && line.size() < kMaxLine - 1; i += 2) {
      // Parity is added here. At level 1 the pair 14 2C becomes 94 2C 80 80 for field 1 and 80 80
      // 94 2C for field 2.
      const char q1 = static_cast<char>(OddParity(buf[i])), q2 = static_cast<char>(OddParity(buf[i + 1]));
      if (field2) {
        line += '\x80';
        line += '\x80';
        if (both) {
          line += q1;
          line += q2;
        }
      } else {
        line += q1;
        line += q2;
        if (both) {
          line += '\x80';
          line += '\x80';
        }
      }
    }
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    line += static_cast<char>(ETX);
    return CapDevSendRaw(&block, reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()),
                         false);
  }
  // The lowest set bit among the first eight names the channel: mask 0x0C gives 2, and no set bit
  // gives 0.
  int channel = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (block.Channel & (1u << bit)) {
      channel = bit;
      break;
    }
  std::lock_guard<std::mutex> lock(EncoderMutex());
  m_encoder.QueueChannelBytes(channel, buf, static_cast<size_t>(n));
  // As many lines as these bytes need, one more, and never more than eight in one call: the rest stays
  // queued for the next pass, so a stop is never held up by a long caption.
  const int packets = RateOfLevel(block.ReplyLevel).nPackets;
  const int pairs = n / 2;
  // 32 bytes are 16 pairs: at four packets per line that makes 4 + 1 = 5 lines, at one packet 17,
  // cut to 8.
  int lines = (pairs + packets - 1) / packets + 1;
  if (lines > kMaxCdpLinesPerCall) lines = kMaxCdpLinesPerCall;
  return SendCdpLines(block, 'C', lines, true);
}

bool CCaptionControl::SendToDevice(CaptionDeviceBlock& block, const uint8_t* pBytes, int nLength, bool bCheckReply,
                                   bool bForce) {
  const int type = block.Profile.Type;
  // Ordinary sends to this type are dropped but reported as successful; only a forced send goes
  // through.
  if (type == kCapDevCavenaStu && !bForce) return true;
  if (type != kCapDevSkyMicro) return CapDevSendRaw(&block, pBytes, nLength, bCheckReply);
  // The link stays locked for the whole call, so lines from two threads cannot mix. The encoder
  // mutex is taken inside this lock; keep that order. Unlocking is manual, so no return may come
  // in between.
  block.Link != nullptr ? block.Link->LockSend() : void();
  const bool ok = SendSkyMicro(block, pBytes, nLength);
  block.Link != nullptr ? block.Link->UnlockSend() : void();
  return ok;
}
