// Captions in MXF files: KLV classification, set readers, 436M packets, pre-scan and import (see CMxfFile.h).
#include "media/mxf/CMxfFile.h"

#include <algorithm>
#include <cstring>

#include "codec/CCapDecoder.h"
#include "codec/CCdp.h"
#include "codec/CTeletextDecoder.h"
#include "document/CTimecode.h"
#include "platform/Reporter.h"

namespace {

// Sets larger than this are passed over unread (an index of millions of entries, damaged lengths).
constexpr uint64_t kMaxSetBytes = 16u << 20;
// 436M elements are a few hundred bytes a frame; a larger one is not parsed.
constexpr uint64_t kMax436mBytes = 1u << 20;

// Compares consecutive key bytes starting at index from. There is no bounds check, so from plus
// the list length must stay within the 16-byte key: 5 with eleven bytes and 13 with three both end
// exactly at byte 15.
bool KeyBytesAre(const uint8_t* key, int from, std::initializer_list<uint8_t> bytes) {
  int i = from;
  for (uint8_t b : bytes)
    if (key[i++] != b) return false;
  return true;
}

// The integer division truncates, so fractional rates land on the whole number below them:
// 30000/1001 gives 29 and "29.97", 24000/1001 gives 23 and "23.976". A zero denominator is caught
// before the division. The results are string literals, so the context can keep the pointer.
const char* EditRateName(uint32_t num, uint32_t den) {
  if (den == 0) return "??";
  switch (num / den) {
    case 23: return "23.976";
    case 24: return "24";
    case 25: return "25";
    case 29: return "29.97";
    case 30: return "30";
    case 48: return "48";
    case 50: return "50";
    case 59: return "59.94";
    case 60: return "60";
    case 72: return "72";
    case 75: return "75";
    case 90: return "90";
    case 96: return "96";
    case 100: return "100";
    case 120: return "120";
    default: return "??";
  }
}

bool IsPictureElement(const uint8_t* key) { return EssenceItemType(key) == 0x15; }

// Serves both the MPEG and the CDCI descriptor. Values go straight into the context, so an item
// the set lacks keeps what an earlier descriptor left there.
void ParsePictureDescriptor(MxfParseContext& ctx, const uint8_t* p, size_t n) {
  ForEachLocalItem(p, n, [&](uint16_t tag, const uint8_t* v, size_t len) {
    // An item too short for the four bytes yields 0 instead of reading past its end; a four-byte
    // 0x320E, for example, gives a numerator and a zero denominator.
    auto u32 = [&](size_t at) { return len >= at + 4 ? static_cast<uint32_t>(ReadBigEndian(v + at, 4)) : 0u; };
    switch (tag) {
      case 0x3202: ctx.nStoredHeight = u32(0); break;
      case 0x3203: ctx.nStoredWidth = u32(0); break;
      case 0x3208: ctx.nDisplayHeight = u32(0); break;
      case 0x3209: ctx.nDisplayWidth = u32(0); break;
      case 0x320C: if (len >= 1) ctx.nFrameLayout = v[0]; break;
      case 0x320E: ctx.nAspectNum = u32(0); ctx.nAspectDen = u32(4); break;
      case 0x3215: if (len >= 1) ctx.nSignalStandard = v[0]; break;
      case 0x3001: ctx.nRateNum = u32(0); ctx.nRateDen = u32(4); break;
      default: break;
    }
  });
  // Only the first descriptor decides the video type, because all four results are nonzero. The
  // display height goes before the stored one, since coded pictures may be padded: stored 1088
  // with display 1080 gives type 1. A height of 540 gives 3, and everything else, including no
  // height at all, gives 4.
  if (ctx.nVideoType == 0) {
    const uint32_t height = ctx.nDisplayHeight ? ctx.nDisplayHeight : ctx.nStoredHeight;
    ctx.nVideoType = height == 1080 ? 1 : height == 720 ? 2 : height == 540 ? 3 : 4;
  }
  ctx.bDescriptorSeen = true;
}

// The seen flag is set even when the set holds none of the three items; the start, base and drop
// values then stay as they were in the context.
void ParseTimecodeComponent(MxfParseContext& ctx, const uint8_t* p, size_t n) {
  ctx.bTimecodeSeen = true;
  ForEachLocalItem(p, n, [&](uint16_t tag, const uint8_t* v, size_t len) {
    if (tag == 0x1501 && len >= 8) ctx.nStartTimecode = ReadBigEndian(v, 8);
    if (tag == 0x1502 && len >= 2) ctx.nRoundedBase = static_cast<uint16_t>(ReadBigEndian(v, 2));
    // The item is the drop-frame flag and the field has the opposite sense, so 0 in the file
    // becomes true here.
    if (tag == 0x1503 && len >= 1) ctx.bNonDrop = v[0] == 0;
  });
}

}  // namespace

// Returns static text for a packet kind. Kinds without a case, Kind_None among them, come out as
// "other".
const char* PacketKindName(int nKind) {
  switch (nKind) {
    case Kind_DataEmpty: return "data-empty";
    case Kind_AncCdp: return "anc-cdp";
    case Kind_VbiLine21: return "vbi-line21";
    case Kind_AncLine21: return "anc-line21";
    case Kind_FillData: return "fill-data";
    case Kind_FillZero: return "fill";
    case Kind_PartitionPack: return "partition";
    case Kind_SoundDescriptor47: return "sound-descriptor-47";
    case Kind_SoundDescriptor48: return "sound-descriptor-48";
    case Kind_RandomIndexPack: return "rip";
    case Kind_Key14: return "key14";
    case Kind_SoundElement: return "sound";
    case Kind_Preface: return "preface";
    case Kind_Sequence: return "sequence";
    case Kind_SourceClip: return "source-clip";
    case Kind_TimelineTrack: return "timeline-track";
    case Kind_MaterialPackage: return "material-package";
    case Kind_EssenceContainerData: return "essence-container-data";
    case Kind_Identification: return "identification";
    case Kind_ContentStorage: return "content-storage";
    case Kind_SourcePackage: return "source-package";
    case Kind_EventTrack: return "event-track";
    case Kind_StaticTrack: return "static-track";
    case Kind_IndexTableSegment: return "index-segment";
    case Kind_AncDataDescriptor: return "anc-descriptor";
    case Kind_MultipleDescriptor: return "multiple-descriptor";
    case Kind_LocalSet2E: return "set-2e";
    case Kind_TimecodeComponent: return "timecode";
    case Kind_MpegDescriptor: return "mpeg-descriptor";
    case Kind_DataOther: return "data";
    case Kind_FillV2: return "fill-v2";
    case Kind_CdciDescriptor: return "cdci-descriptor";
    default: return "other";
  }
}

// Needed before a new walk: ParseAncPacket clears only the kind and the MPEG element type for each
// packet, so sound counts, partition positions and the video type would otherwise carry over from
// the previous file.
void InitParseContext(MxfParseContext& ctx, int nMode) {
  ctx = MxfParseContext{};
  ctx.nMode = nMode;
}

// Maps a rounded time-code base to a mode and tells whether it is a double rate. The drop-frame
// flag matters only outside the 24 and 25 families: base 50 gives mode 2 doubled, base 60 with
// drop frame gives mode 1 doubled. HandlePackets halves its frame count for double rates.
void TimecodeModeOfBase(int nBase, bool bDropFrame, int& nMode, bool& bDoubleRate) {
  bDoubleRate = nBase == 48 || nBase == 50 || nBase == 60;
  switch (nBase) {
    case 24:
    case 48: nMode = 3; break;
    case 25:
    case 50: nMode = 2; break;
    default: nMode = bDropFrame ? 1 : 0; break;
  }
}

// Classifies one KLV by its key and leaves the answer in ctx.nKind. Key byte 4 splits the work: 1
// is fill and essence elements, 2 is partition packs and metadata sets. Values are read only where
// their content matters, so large picture and sound elements are passed by their key alone.
void CMxfFile::ParseAncPacket(MxfParseContext& ctx, IMxfInput& in, const KlvHeader& h, const MxfPacketSinks& sinks) {
  // Cleared first so that each early return below reports Kind_None rather than the previous
  // packet's kind.
  ctx.nKind = Kind_None;
  ctx.nMpegElementType = 0;
  const uint8_t* k = h.key;
  if (!IsSmpteKey(k)) return;
  if (k[4] == 0x01) {
    if (KeyBytesAre(k, 5, {0x01, 0x01, 0x05, 0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00})) {
      ctx.nKind = Kind_Key14;
      return;
    }
    const bool bFill1 = UlEqual(k, MxfKeys::kFillV1), bFill2 = UlEqual(k, MxfKeys::kFillV2);
    if (bFill1 || bFill2) {
      bool bZero = true;
      uint8_t buf[4096];
      // Reads the fill in blocks until a nonzero byte turns up: 10000 bytes take reads of 4096,
      // 4096 and 1808. An empty fill never enters the loop and counts as zero.
      for (uint64_t at = 0; at < h.nLength && bZero;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, h.nLength - at));
        const size_t got = in.ReadAt(h.ValueStart() + static_cast<int64_t>(at), buf, want);
        for (size_t i = 0; i < got; ++i)
          if (buf[i]) bZero = false;
        // A short read must end the loop, because a read of 0 bytes would never advance the
        // position. The verdict then rests on the bytes that were read.
        if (got < want) break;
        at += got;
      }
      ctx.nKind = bFill2 ? Kind_FillV2 : bZero ? Kind_FillZero : Kind_FillData;
      return;
    }
    const int item = EssenceItemType(k);
    const int type = k[14];
    switch (item) {
      case 0x15:
        // Types 5 to 9 become element types 1 to 5. Type 5 also restarts the sound count, so
        // nSoundElements tells how many sound elements followed the latest such picture.
        if (type >= 5 && type <= 9) {
          ctx.nMpegElementType = type - 4;
          ctx.pszCoding = "MPEG";
          if (type == 5) ctx.nSoundElements = 0;
        }
        break;
      case 0x16:
        if (type == 1 || type == 3) {
          ++ctx.nSoundElements;
          ctx.nKind = Kind_SoundElement;
        } else if (type >= 5 && type <= 7) {
          ctx.pszCoding = "MPEG";
        }
        break;
      case 0x17:
        if (type >= 5 && type <= 7)
          ctx.pszCoding = "MPEG";
        else
          Parse436m(ctx, in, h, sinks);
        break;
      case 0x18:
        // One such element stands for one frame, and the counter it advances is the frame number
        // HandlePackets gives to captions. Type 2 is DV as well but does not count.
        if (type == 1) ++m_dwFrameCounter;
        if (type == 1 || type == 2) ctx.pszCoding = "DV";
        break;
      default: break;
    }
    return;
  }
  if (k[4] != 0x02) return;
  if (k[5] == 0x05) {
    for (int kind = 2; kind <= 4; ++kind) {
      if (!IsPartitionPackKey(k, kind)) continue;
      // The partition number and position are stored before the pack is read, so they hold even
      // when reading or parsing fails; only the kind then stays Kind_None. Key kinds 2, 3 and 4
      // become 1 header, 2 body and 3 footer, and PreScan stops on 3.
      ctx.nPartition = kind - 1;
      (kind == 2 ? ctx.nHeaderPos : kind == 3 ? ctx.nBodyPos : ctx.nFooterPos) = h.nPos;
      std::vector<uint8_t> v;
      if (ReadValue(in, h, v, 65536) && ParsePartitionPack(v.data(), v.size(), kind - 1, ctx.partition)) {
        ctx.bPartitionRead = true;
        ctx.nKind = Kind_PartitionPack;
        if (kind == 2) {
          // The header's KAG stands in for the body's until a body partition brings its own.
          ctx.nHeaderKag = ctx.nBodyKag = ctx.partition.nKag;
          m_nHeaderByteCount = static_cast<int64_t>(ctx.partition.nHeaderByteCount);
        } else if (kind == 3) {
          ctx.nBodyKag = ctx.partition.nKag;
        } else {
          ctx.nFooterKag = ctx.partition.nKag;
        }
        m_nLastBodyOffset = ctx.partition.nBodyOffset;
      }
      return;
    }
    if (UlEqual(k, MxfKeys::kPrimerPack)) {
      // Only the header partition's primer is remembered; one repeated in a later partition must
      // not replace its position.
      if (ctx.nPartition == 1) ctx.nPrimerPos = h.nPos;
      return;
    }
    if (UlEqual(k, MxfKeys::kRandomIndexPack)) ctx.nKind = Kind_RandomIndexPack;
    return;
  }
  if (k[5] != 0x53) return;
  // Byte 14 names the structural set. Index table segments have a different byte 13 and get
  // 0x1001, a value no single byte can reach, so they cannot collide with a set number; -1 falls
  // through to the default.
  const int cls = k[13] == 0x01 ? k[14] : (k[13] == 0x10 && k[14] == 0x01) ? 0x1001 : -1;
  std::vector<uint8_t> v;
  // Sets whose kind follows from the key assign it before calling this, so an oversized or
  // unreadable one is still classified. The preface and sound descriptors need their contents and
  // stay Kind_None.
  auto readSet = [&]() { return ReadValue(in, h, v, kMaxSetBytes); };
  switch (cls) {
    case 0x0F:
      ctx.nKind = Kind_Sequence;
      if (readSet())
        ForEachLocalItem(v.data(), v.size(), [&](uint16_t tag, const uint8_t* p, size_t len) {
          if (tag == 0x0201 && len == 16 && UlEqual(p, MxfKeys::kSoundDataDef)) ++ctx.nSoundSequences;
        });
      break;
    case 0x11: ctx.nKind = Kind_SourceClip; break;
    case 0x14:
      ctx.nKind = Kind_TimecodeComponent;
      if (readSet()) ParseTimecodeComponent(ctx, v.data(), v.size());
      break;
    case 0x18: ctx.nKind = Kind_ContentStorage; break;
    case 0x23: ctx.nKind = Kind_EssenceContainerData; break;
    case 0x2E: ctx.nKind = Kind_LocalSet2E; break;
    case 0x2F: {
      if (!readSet()) break;
      // One bit for each required item, so order and repeats do not matter; only a set carrying
      // all eight (sum 255) is taken as a preface.
      int found = 0;
      ForEachLocalItem(v.data(), v.size(), [&](uint16_t tag, const uint8_t*, size_t) {
        switch (tag) {
          case 0x3C0A: found |= 1; break;
          case 0x3B02: found |= 2; break;
          case 0x3B03: found |= 4; break;
          case 0x3B05: found |= 8; break;
          case 0x3B06: found |= 16; break;
          case 0x3B09: found |= 32; break;
          case 0x3B0A: found |= 64; break;
          case 0x3B0B: found |= 128; break;
          default: break;
        }
      });
      if (found == 255) ctx.nKind = Kind_Preface;
      break;
    }
    case 0x30: ctx.nKind = Kind_Identification; break;
    case 0x36: ctx.nKind = Kind_MaterialPackage; break;
    case 0x37: ctx.nKind = Kind_SourcePackage; break;
    case 0x39: ctx.nKind = Kind_EventTrack; break;
    case 0x3A: ctx.nKind = Kind_StaticTrack; break;
    case 0x3B:
      ctx.nKind = Kind_TimelineTrack;
      if (readSet())
        ForEachLocalItem(v.data(), v.size(), [&](uint16_t tag, const uint8_t* p, size_t len) {
          if (tag == 0x4B01 && len >= 8)
            ctx.pszEditRate = EditRateName(static_cast<uint32_t>(ReadBigEndian(p, 4)),
                                           static_cast<uint32_t>(ReadBigEndian(p + 4, 4)));
        });
      break;
    case 0x44: ctx.nKind = Kind_MultipleDescriptor; break;
    case 0x47:
    case 0x48: {
      if (!readSet()) break;
      // Same scheme with three items: 1 + 2 + 4 = 7 means all are present.
      int found = 0;
      ForEachLocalItem(v.data(), v.size(), [&](uint16_t tag, const uint8_t*, size_t) {
        found |= tag == 0x3C0A ? 1 : tag == 0x3006 ? 2 : tag == 0x3001 ? 4 : 0;
      });
      if (found == 7) ctx.nKind = cls == 0x47 ? Kind_SoundDescriptor47 : Kind_SoundDescriptor48;
      break;
    }
    case 0x51:
      ctx.nKind = Kind_MpegDescriptor;
      if (readSet()) ParsePictureDescriptor(ctx, v.data(), v.size());
      break;
    case 0x5C: ctx.nKind = Kind_AncDataDescriptor; break;
    case 0x28:
      ctx.nKind = Kind_CdciDescriptor;
      if (readSet()) ParsePictureDescriptor(ctx, v.data(), v.size());
      break;
    case 0x1001:
      ctx.nKind = Kind_IndexTableSegment;
      if (readSet())
        ForEachLocalItem(v.data(), v.size(), [&](uint16_t tag, const uint8_t* p, size_t len) {
          // A nonzero edit unit size means all units have the same length. The flag stays set once
          // any segment says so, while the size itself is that of the latest segment.
          if (tag == 0x3F05 && len >= 4) {
            ctx.nEditUnitByteCount = static_cast<uint32_t>(ReadBigEndian(p, 4));
            if (ctx.nEditUnitByteCount) ctx.bConstantSizeIndex = true;
          }
        });
      break;
    default: break;
  }
}

// Splits a 436M element into packets: a two-byte packet count, then for each packet 14 bytes of
// header and its sample array. Damage ends the loop, but the packets read up to that point are
// still handled.
void CMxfFile::Parse436m(MxfParseContext& ctx, IMxfInput& in, const KlvHeader& h, const MxfPacketSinks& sinks) {
  // Cleared before any return, so an empty or unreadable element cannot leave the previous one's
  // packets in the context.
  ctx.packets.clear();
  ctx.bVbiElement = KeyBytesAre(h.key, 13, {0x01, 0x01, 0x01});
  ctx.bAncElement = KeyBytesAre(h.key, 13, {0x01, 0x02, 0x01});
  // Noted before the length test, so an ANC track counts as seen even when its elements are empty.
  if (ctx.bAncElement) m_bAncSeen = true;
  if (h.nLength == 0) {
    ctx.nKind = Kind_DataEmpty;
    return;
  }
  std::vector<uint8_t> v;
  if (ReadValue(in, h, v, kMax436mBytes) && v.size() >= 2) {
    const size_t L = v.size();
    const size_t announced = static_cast<size_t>(ReadBigEndian(v.data(), 2));
    size_t at = 2;
    // An ANC packet has at most 258 bytes here: two identifiers, a count and 255 data bytes. VBI
    // lines are longer.
    const size_t maxSamples = ctx.bAncElement ? 258 : 8192;
    while (ctx.packets.size() < announced && at + 6 < L) {
      Smpte436Packet pk;
      pk.nLine = static_cast<uint16_t>(ReadBigEndian(&v[at], 2));
      pk.nWrapping = v[at + 2];
      pk.nCoding = v[at + 3];
      pk.nSamples = static_cast<uint16_t>(ReadBigEndian(&v[at + 4], 2));
      at += 6;
      if (pk.nSamples > maxSamples || at + 8 > L) break;
      const uint64_t count = ReadBigEndian(&v[at], 4);
      const uint64_t elemSize = ReadBigEndian(&v[at + 4], 4);
      at += 8;
      // Two 32-bit factors cannot overflow 64 bits, and an element size of 0 counts as 1. The
      // array may be padded beyond the samples: 11 samples in an array of 12 give an 11-byte
      // payload, while the position moves on by 12.
      const uint64_t arrayBytes = count * std::max<uint64_t>(elemSize, 1);
      if (arrayBytes > L - at || arrayBytes < pk.nSamples) break;  // the array runs past the element
      pk.payload.assign(v.begin() + static_cast<std::ptrdiff_t>(at),
                        v.begin() + static_cast<std::ptrdiff_t>(at + pk.nSamples));
      at += static_cast<size_t>(arrayBytes);
      ctx.packets.push_back(std::move(pk));
    }
    HandlePackets(ctx, sinks);
  }
  // Reached with no kind when the element could not be read or no packet in it was recognised.
  if (ctx.nKind == Kind_None) ctx.nKind = Kind_DataOther;
}

// Sorts the packets by identifier, line and size, feeds the decoders the sinks provide and marks
// what was dealt with. With several recognised packets in one element, the last one sets the kind.
void CMxfFile::HandlePackets(MxfParseContext& ctx, const MxfPacketSinks& sinks) {
  // At double rates two elements share a time code: counts 120 and 121 both give frame 60.
  const int64_t frame = m_bDoubleRate ? m_dwFrameCounter / 2 : m_dwFrameCounter;
  for (Smpte436Packet& pk : ctx.packets) {
    const uint8_t* p = pk.payload.data();
    const size_t s = pk.payload.size();
    // Wrappings 1 to 4 are the vertical ancillary ones; horizontal ancillary data has other values
    // and is left alone.
    const bool bVanc = pk.nWrapping >= 1 && pk.nWrapping <= 4;
    if (ctx.bAncElement && s >= 2 && p[0] == 0x61 && bVanc) {
      ctx.nKind = Kind_AncCdp;
      if (sinks.pDecoder) {
        CCdp cdp;
        // The packet is marked handled only if a CDP was found and its caption data is usable;
        // otherwise the kind is set but nothing is decoded.
        if (cdp.FindInAnc(p, s) == 0 && CdpCcDataUsable(cdp.Parse())) {
          sinks.pDecoder->DecodeCdp(cdp, CTimecode(frame, m_nTimeCodeMode));
          pk.bHandled = true;
        }
      }
    } else if (ctx.bVbiElement && (pk.nLine == 21 || pk.nLine == 335) && s == 720 && pk.nCoding == 4) {
      ctx.nKind = Kind_VbiLine21;
    } else if (ctx.bAncElement && pk.nLine == 21 && s == 720 && pk.nCoding == 4) {
      ctx.nKind = Kind_AncLine21;
    } else if (ctx.bAncElement && s >= 1 && p[0] == 0x41 && bVanc) {
      pk.bHandled = true;
      // Capture needs 11 bytes, three of header and eight of data, and is on while PreScan walks
      // the file.
      if (m_bCaptureAfd && s > 10 && p[1] == 0x05 && p[2] == 0x08) {
        std::memcpy(m_afd, p + 3, 8);
        if (pk.nLine == 11 || pk.nLine == 574) m_bAfdLine11 = true;
        if (pk.nLine == 573 || pk.nLine == 574) m_bAfdSecondField = true;
        m_bAfdFound = true;
      }
    } else if (ctx.bAncElement && s >= 3 && p[0] == 0x43 && bVanc) {
      const size_t dc = p[2];
      // The packet length is the data count plus four: two identifiers, the count and the
      // checksum. A count of 45 needs 49 bytes, and a shorter payload is not passed on.
      if (sinks.pTeletext && s >= dc + 4)
        sinks.pTeletext->ProcessSdp(p, dc + 4, CTimecode(frame, m_nTimeCodeMode));
      if (sinks.bMarkTeletextHandled) pk.bHandled = true;
    }
  }
}

// The reverse of the capture in HandlePackets: the same three header bytes and the eight stored
// ones, with no checksum appended.
std::vector<uint8_t> CMxfFile::BuildAfdPacket() const {
  std::vector<uint8_t> packet(11);
  packet[0] = 0x41;
  packet[1] = 0x05;
  packet[2] = 0x08;
  for (int i = 0; i < 8; ++i) packet[3 + i] = m_afd[i];
  return packet;
}

// Appends one AFD packet, or two when the second field had one, and returns how many, so that the
// caller can account for them. Lines are 10 and 573, or 11 and 574 with the line-11 flag.
size_t CMxfFile::AddAfdPackets(std::vector<Smpte436Packet>& packets, uint8_t nWrapping) const {
  if (!m_bInsertAfd) return 0;
  const int nFields = m_bAfdSecondField ? 2 : 1;
  for (int f = 0; f < nFields; ++f) {
    Smpte436Packet p;
    p.nLine = static_cast<uint16_t>((f == 0 ? 10 : 573) + (m_bAfdLine11 ? 1 : 0));
    p.nWrapping = nWrapping;
    p.nCoding = 4;
    p.payload = BuildAfdPacket();
    p.nSamples = static_cast<uint16_t>(p.payload.size());
    packets.push_back(std::move(p));
  }
  return static_cast<size_t>(nFields);
}

// Walks the start of the file for time code, descriptors and AFD. The result is a bit set: 1 time
// code, 2 MPEG descriptor, 4 CDCI descriptor, so 5 means time code and CDCI. A walk that ends
// early or fails still returns what it found.
int CMxfFile::PreScan(MxfParseContext& ctx, IMxfInput& in) {
  m_bCaptureAfd = true;
  CMxfWalker walker(in);
  int pictures = 0;
  int tcFound = 0;
  uint64_t tcStart[2] = {};
  uint16_t tcBase[2] = {};
  bool tcNonDrop[2] = {};
  bool bMpeg = false, bCdci = false;
  // Empty sinks let ParseAncPacket classify packets without decoding captions. Members such as the
  // frame counter can still advance, and PreScan does not set them back.
  const MxfPacketSinks none;
  KlvHeader h;
  for (;;) {
    const CMxfWalker::Step step = walker.Next(h);
    if (step == CMxfWalker::End || step == CMxfWalker::Error) break;
    if (step == CMxfWalker::BadKey) {
      if (walker.GetStructureErrors() > 1001) break;
      continue;
    }
    ParseAncPacket(ctx, in, h, none);
    if (ctx.nKind == Kind_TimecodeComponent && tcFound < 2) {
      // Copied out because each further time-code component overwrites the context's values.
      tcStart[tcFound] = ctx.nStartTimecode;
      tcBase[tcFound] = ctx.nRoundedBase;
      tcNonDrop[tcFound] = ctx.bNonDrop;
      ++tcFound;
    }
    if (ctx.nKind == Kind_MpegDescriptor) bMpeg = true;
    if (ctx.nKind == Kind_CdciDescriptor) bCdci = true;
    if (IsPictureElement(h.key)) ++pictures;
    // Stops once time code, MPEG descriptor and AFD are all known, at the footer, or after ten
    // picture elements, which bounds the search in files without AFD.
    if ((tcFound > 0 && bMpeg && m_bAfdFound) || pictures >= 10 || ctx.nPartition == 3) break;
  }
  m_bCaptureAfd = false;
  if (tcFound > 0) {
    int pick = 0;
    // The first component wins unless the two differ and the first starts at 0. Starts of 0 and
    // 107892 pick the second; 90000 and 0 keep the first.
    if (tcFound == 2 && !(tcStart[0] == tcStart[1] && tcBase[0] == tcBase[1] && tcNonDrop[0] == tcNonDrop[1]) &&
        tcStart[0] == 0)
      pick = 1;
    // Written back because the walk leaves the last component parsed in the context, which need
    // not be the chosen one.
    ctx.nStartTimecode = tcStart[pick];
    ctx.nRoundedBase = tcBase[pick];
    ctx.bNonDrop = tcNonDrop[pick];
    ctx.bTimecodeSeen = true;
  }
  return (tcFound > 0 ? 1 : 0) | (bMpeg ? 2 : 0) | (bCdci ? 4 : 0);
}
