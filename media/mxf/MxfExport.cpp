// The caption writer into MXF OP1a video (see MxfExport.h).
//
// The source is read twice. The first walk learns the header metadata (packages, tracks, the multiple
// descriptor), where every content package starts and ends, and whether the file is one this writer can
// caption. The second copies it KLV by KLV into memory: at the end of every content package a new ANC element
// padded to one size (and a fill to the partition's KAG) goes in, so every package grows by the same T bytes;
// the header metadata gets the data track; index segments get the new element; fills are realigned. Last,
// every partition pack, the RIP and the index stream offsets are set from the positions in the new file.
#include "media/mxf/MxfExport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <vector>

#include "codec/CCapEncoder.h"
#include "codec/CCdp.h"
#include "codec/CTeletextCache.h"
#include "codec/CTeletextEncoder.h"
#include "document/CCaptionCache.h"
#include "document/CTimecode.h"
#include "document/FormatContext.h"
#include "formats/broadcast/CKwvFile.h"
#include "media/mxf/CMxfFile.h"
#include "platform/Reporter.h"

namespace {

constexpr size_t kMaxSet = 200000;
// Every new ANC element holds one packet of at most 258 samples (DID, SDID, DC, 254 CDP bytes, checksum),
// its array padded to 260 bytes: 16 + 4 + 2 + 6 + 8 + 260 bytes whatever the CDP's length.
constexpr size_t kAncArray = 260;
constexpr size_t kAncElementBytes = 16 + 4 + 2 + 6 + 8 + kAncArray;
// A teletext element holds up to two OP-47 packets of 62 bytes (arrays of 64); a fill after a shorter one
// keeps every frame's share the same.
constexpr size_t kTeletextElementBytes = 16 + 4 + 2 + 2 * (6 + 8 + 64);
// A KWV frame holds up to eight packets of at most 258 bytes.
constexpr size_t kKwvElementBytes = 16 + 4 + 2 + CKwvFile::kMaxFramePackets * (6 + 8 + 260);

const uint8_t kPictureDataDef[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                     0x01, 0x03, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00};
const uint8_t kProductUid[16] = {0x51, 0x75, 0x69, 0x6C, 0x6C, 0x6F, 0x72, 0x61,
                                 0x4D, 0x58, 0x46, 0x43, 0x61, 0x70, 0x00, 0x01};

bool IsFill(const uint8_t* k) { return UlEqual(k, MxfKeys::kFillV1) || UlEqual(k, MxfKeys::kFillV2); }
// The system metadata pack of a content package (any version byte).
bool IsSystemPack(const uint8_t* k) {
  return std::memcmp(k, MxfKeys::kSystemMetadataPack, 7) == 0 && std::memcmp(k + 8, MxfKeys::kSystemMetadataPack + 8, 8) == 0;
}
// The system pack or a system item element (the 0x43 sets after it).
bool IsSystemItem(const uint8_t* k) {
  return IsSystemPack(k) || (IsSmpteKey(k) && k[4] == 0x02 && k[5] == 0x43 && k[8] == 0x0D && k[12] == 0x04);
}
bool IsEssence(const uint8_t* k) { return EssenceItemType(k) != 0 || IsSystemItem(k); }
bool IsHeaderSet(const uint8_t* k) { return IsSmpteKey(k) && k[4] == 0x02 && k[5] == 0x53 && k[13] == 0x01; }
bool IsPartition(const uint8_t* k) {
  return IsPartitionPackKey(k, 2) || IsPartitionPackKey(k, 3) || IsPartitionPackKey(k, 4);
}

std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
std::string Be(uint64_t v, int n) {
  std::string s;
  WriteBigEndian(v, n, s);
  return s;
}
void AppendItem(std::string& v, uint16_t tag, const std::string& value) {
  v += Be(tag, 2) + Be(value.size(), 2) + value;
}
std::string SetKlv(const uint8_t* key, const std::string& value) {
  std::string out = Bytes(key, 16);
  WriteBerLength4(static_cast<uint32_t>(value.size()), out);
  return out + value;
}

// A local item's value inside a set value, empty when missing.
std::string ItemOf(const std::vector<uint8_t>& v, uint16_t tag) {
  std::string found;
  ForEachLocalItem(v.data(), v.size(), [&](uint16_t t, const uint8_t* p, size_t n) {
    if (t == tag && found.empty()) found = Bytes(p, n);
  });
  return found;
}

struct PackageInfo {
  std::string uid;       // InstanceUID
  std::string packageUid;
  bool bFound = false;
  std::string descriptorUid;  // a file package's descriptor
  std::string trackRefs;      // its track batch (16 bytes a track)
};

// What the first walk learns.
struct SourcePlan {
  PackageInfo material, file;
  std::string multipleDescriptorUid;
  uint32_t nMaxTrackId = 0;
  std::string editRate;  // 8 bytes of the first Timeline Track
  uint64_t nDuration = 0;
  std::vector<int64_t> packageStarts, packageEnds;  // source positions; an end is where the ANC element goes
  bool bHas436m = false, bVideo = false, bHasMultiple = false;
  // A file whose package names its picture's descriptor directly (one essence container): the copy gets a
  // multiple descriptor over that one and the data descriptor, and the picture's descriptor its linked track.
  bool bSingleDescriptor = false, bDescriptorLinked = false;
  uint32_t nPictureTrackId = 0;
};

// A refusal: shown as a message box, or written to standard error in batch mode (why is the reason found in
// the file, when there is one, after its name).
void Fail(IReporter& reporter, const std::string& text, const std::string& path, const std::string& why = {}) {
  reporter.Message("Error exporting MXF file.\n\n" + text + path + (why.empty() ? "" : "\n\n" + why),
                   ReportIcon::Error);
}

// What is wrong with the file's structure, empty when its KLVs run whole from a header partition pack to a
// footer partition. Walked only once a step has failed.
std::string WhyUnreadable(IMxfInput& in) {
  CMxfWalker w(in);
  KlvHeader h;
  bool bFirst = true, bFooter = false;
  for (;;) {
    const CMxfWalker::Step s = w.Next(h);
    if (s == CMxfWalker::End) break;
    const std::string at = " at byte " + std::to_string(h.nPos);
    if (bFirst && (s != CMxfWalker::Klv || !IsPartitionPackKey(h.key, 2)))
      return "It is not an MXF file: it does not begin with a header partition pack.";
    bFirst = false;
    if (s == CMxfWalker::BadKey) return "The file is damaged: there is no KLV key" + at + ".";
    if (s == CMxfWalker::Error) {
      switch (w.GetError()) {
        case CMxfWalker::ErrPastEnd:
        case CMxfWalker::ErrCutKey:
          return "The file is cut short: the KLV" + at + " runs past its end (" + std::to_string(in.Size()) +
                 " bytes).";
        case CMxfWalker::ErrBer: return "The file is damaged: the KLV" + at + " has an invalid length.";
        default: return "The file could not be read" + at + ".";
      }
    }
    if (IsPartitionPackKey(h.key, 4)) bFooter = true;
  }
  if (bFirst) return "It is not an MXF file: it is shorter than one KLV key.";
  if (!bFooter) return "The file is cut short: it has no footer partition.";
  return {};
}

bool IsDvLabel(const uint8_t* l) {
  return std::memcmp(l, MxfKeys::kLabelMpegEsFrame, 7) == 0 && std::memcmp(l + 8, MxfKeys::kLabelMpegEsFrame + 8, 5) == 0 &&
         l[13] == 0x02;
}

bool PlanSource(IMxfInput& in, SourcePlan& plan, bool bAcceptDv) {
  CMxfWalker w(in);
  KlvHeader h;
  bool bInPackage = false, bBySystem = false, bHasPicture = false;
  std::vector<uint8_t> v;
  std::map<std::string, bool> descriptors;  // file descriptors by InstanceUID: whether each names its track
  std::map<std::string, std::pair<uint32_t, std::string>> tracks;  // track id and sequence by InstanceUID
  std::vector<std::string> pictureSequences;
  for (;;) {
    const CMxfWalker::Step s = w.Next(h);
    if (s == CMxfWalker::End) break;
    if (s != CMxfWalker::Klv) return false;
    const uint8_t* k = h.key;
    if (IsEssence(k)) {
      // A package starts with its system item, or with its picture when it has none.
      const bool bPicture = EssenceItemType(k) == 0x15;
      bool bNew = !bInPackage || IsSystemPack(k);
      if (bPicture && bInPackage && !(bBySystem && !bHasPicture)) bNew = true;
      if (bNew) {
        if (bInPackage) plan.packageEnds.push_back(h.nPos);
        plan.packageStarts.push_back(h.nPos);
        bInPackage = true;
        bBySystem = IsSystemPack(k);
        bHasPicture = false;
      }
      if (bPicture) bHasPicture = true;
      if (EssenceItemType(k) == 0x17) plan.bHas436m = true;
      continue;
    }
    if (IsFill(k)) continue;
    if (bInPackage) {
      plan.packageEnds.push_back(h.nPos);
      bInPackage = false;
    }
    if (IsPartition(k)) {
      if (!ReadValue(in, h, v, 65536)) return false;
      PartitionPack pack;
      if (!ParsePartitionPack(v.data(), v.size(), k[13] - 1, pack)) return false;
      if (pack.HasLabel(MxfKeys::kLabel436m) || pack.HasLabel(MxfKeys::kLabel436mV7)) plan.bHas436m = true;
      if (pack.HasLabel(MxfKeys::kLabelMpegEsFrame) || pack.HasLabel(MxfKeys::kLabelAvcFrame) ||
          pack.HasLabel(MxfKeys::kLabelAvcFrame2))
        plan.bVideo = true;
      if (bAcceptDv)
        for (const auto& l : pack.labels)
          if (IsDvLabel(l.data())) plan.bVideo = true;
      continue;
    }
    const int cls = LocalSetClass(k);
    if (cls < 0 || !ReadValue(in, h, v, kMaxSet)) continue;
    switch (cls) {
      case 0x36:
        if (!plan.material.bFound) {
          plan.material = {ItemOf(v, 0x3C0A), ItemOf(v, 0x4401), true, {}, {}};
        }
        break;
      case 0x37:
        if (!plan.file.bFound && !ItemOf(v, 0x4701).empty())
          plan.file = {ItemOf(v, 0x3C0A), ItemOf(v, 0x4401), true, ItemOf(v, 0x4701), ItemOf(v, 0x4403)};
        break;
      case 0x44:
        plan.bHasMultiple = true;
        if (plan.multipleDescriptorUid.empty()) plan.multipleDescriptorUid = ItemOf(v, 0x3C0A);
        break;
      case 0x3B: {
        const std::string id = ItemOf(v, 0x4801);
        uint32_t nId = 0;
        if (id.size() == 4) {
          nId = static_cast<uint32_t>(ReadBigEndian(reinterpret_cast<const uint8_t*>(id.data()), 4));
          plan.nMaxTrackId = std::max(plan.nMaxTrackId, nId);
        }
        const std::string rate = ItemOf(v, 0x4B01);
        if (plan.editRate.empty() && rate.size() == 8) plan.editRate = rate;
        if (tracks.size() < 4096) tracks[ItemOf(v, 0x3C0A)] = {nId, ItemOf(v, 0x4803)};
        break;
      }
      case 0x0F: {
        const std::string def = ItemOf(v, 0x0201), dur = ItemOf(v, 0x0202);
        const bool bPictureDef =
            def.size() == 16 && UlEqual(reinterpret_cast<const uint8_t*>(def.data()), kPictureDataDef);
        if (bPictureDef && dur.size() == 8)
          plan.nDuration = ReadBigEndian(reinterpret_cast<const uint8_t*>(dur.data()), 8);
        if (bPictureDef && pictureSequences.size() < 4096) pictureSequences.push_back(ItemOf(v, 0x3C0A));
        break;
      }
      default:
        // A file descriptor: a set that names its essence container.
        if (ItemOf(v, 0x3004).size() == 16 && descriptors.size() < 4096)
          descriptors[ItemOf(v, 0x3C0A)] = ItemOf(v, 0x3006).size() == 4;
        break;
    }
  }
  if (plan.packageEnds.size() < plan.packageStarts.size()) plan.packageEnds.push_back(in.Size());
  if (!plan.bHasMultiple && plan.file.bFound) {
    const auto d = descriptors.find(plan.file.descriptorUid);
    plan.bSingleDescriptor = d != descriptors.end();
    plan.bDescriptorLinked = plan.bSingleDescriptor && d->second;
    const std::string& refs = plan.file.trackRefs;
    for (size_t at = 8; plan.nPictureTrackId == 0 && at + 16 <= refs.size(); at += 16) {
      const auto t = tracks.find(refs.substr(at, 16));
      if (t != tracks.end() &&
          std::find(pictureSequences.begin(), pictureSequences.end(), t->second.second) != pictureSequences.end())
        plan.nPictureTrackId = t->second.first;
    }
  }
  return true;
}

// One partition pack of the new file, patched at the end.
// Where the new file's bytes go while a pass runs: they collect in the pass's buffer; with a file the buffer
// is drained into it whenever it passes 1 MiB (between two KLVs), so memory stays bounded whatever the file's
// length. The first pass only measures: it drains into nothing.
struct MxfSpill {
  std::FILE* pFile = nullptr;
  bool bDiscard = false;
  bool bFailed = false;
  uint64_t nBase = 0;  // the new file's bytes before the buffer
  void Drain(std::string& out, size_t nKeep = 1u << 20) {
    if ((!pFile && !bDiscard) || out.size() < nKeep) return;
    if (!bDiscard && std::fwrite(out.data(), 1, out.size(), pFile) != out.size()) bFailed = true;
    nBase += out.size();
    out.clear();
  }
  // Sets 8 bytes at pos of the new file, in the buffer or in the file already written.
  void Put(std::string& out, uint64_t value, uint64_t pos) {
    uint8_t b[8];
    PutBigEndian(value, 8, b);
    for (int i = 0; i < 8; ++i) {
      const uint64_t at = pos + i;
      if (at >= nBase) {
        if (at - nBase < out.size()) out[static_cast<size_t>(at - nBase)] = static_cast<char>(b[i]);
      } else if (pFile && !bDiscard) {
        if (std::fflush(pFile) != 0 || ::pwrite(::fileno(pFile), b + i, 1, static_cast<off_t>(at)) != 1) bFailed = true;
      }
    }
  }
};

struct NewPartition {
  size_t nPos = 0;        // of its key in the new file
  size_t nValue = 0;      // of its value
  int nKind = 0;          // 1 header, 2 body, 3 footer
  uint32_t nBodySid = 0;
  uint64_t nOldBodyOffset = 0;
  size_t nPackagesBefore = 0;
  int64_t nPrimer = -1, nMetadataEnd = -1;
  uint64_t nIndexBytes = 0;
};

std::string TimestampBytes(int64_t nNow) {
  std::time_t t = static_cast<std::time_t>(nNow);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return Be(static_cast<uint64_t>(tm.tm_year + 1900), 2) + Be(static_cast<uint64_t>(tm.tm_mon + 1), 1) +
         Be(static_cast<uint64_t>(tm.tm_mday), 1) + Be(static_cast<uint64_t>(tm.tm_hour), 1) +
         Be(static_cast<uint64_t>(tm.tm_min), 1) + Be(static_cast<uint64_t>(tm.tm_sec), 1) + Be(0, 1);
}

// The new identifiers of one export.
struct NewIds {
  std::string trackM, trackF, seqM, seqF, clipM, clipF, descriptor, generation;
  std::string multiple;  // the multiple descriptor of a source that had none
  uint32_t nTrackId = 0;
};

// What the first copy measures for the second: per content package, how far its stream offset moved and
// where in it the new element lies.
struct SourceGrowth {
  std::vector<uint64_t> atPackage;  // stream offset growth at the start of package k
  std::vector<uint64_t> ancOffset;  // offset of the added ANC element within package k (added elements only)
  uint64_t nTotal = 0;              // growth of the whole essence stream
  // The growth of every package when all grew by the same, else -1.
  int64_t Uniform() const {
    if (atPackage.empty()) return 0;
    const uint64_t first = (atPackage.size() > 1 ? atPackage[1] : nTotal) - atPackage[0];
    for (size_t k = 0; k < atPackage.size(); ++k) {
      const uint64_t next = k + 1 < atPackage.size() ? atPackage[k + 1] : nTotal;
      if (next - atPackage[k] != first) return -1;
    }
    return static_cast<int64_t>(first);
  }
};

// An index segment with the stream offsets of the new file and, for an added element, a new slice (an index
// of every edit unit) or a delta entry (constant-size). FALSE when the segment cannot be followed.
bool RewriteIndexSegment(const std::vector<uint8_t>& v, const SourceGrowth& g, bool bAdded, bool bFinal,
                         std::string& out) {
  uint64_t start = 0;
  uint8_t nSlices = 0;
  bool bHasSlices = false, bHasDelta = false;
  uint32_t eubc = 0;
  ForEachLocalItem(v.data(), v.size(), [&](uint16_t tag, const uint8_t* p, size_t n) {
    if (tag == 0x3F0C && n == 8) start = ReadBigEndian(p, 8);
    if (tag == 0x3F08 && n == 1) {
      nSlices = p[0];
      bHasSlices = true;
    }
    if (tag == 0x3F09) bHasDelta = true;
    if (tag == 0x3F05 && n == 4) eubc = static_cast<uint32_t>(ReadBigEndian(p, 4));
  });
  const bool bCbr = eubc != 0;
  const int64_t uniform = g.Uniform();
  if (bCbr && bFinal && uniform < 0) return false;  // packages grew unevenly: no constant size fits
  const bool bNewSlice = bAdded && !bCbr && bHasDelta;
  auto growthAt = [&](uint64_t k) { return k < g.atPackage.size() ? g.atPackage[k] : g.nTotal; };
  bool ok = true;
  std::string items;
  const bool bParsed = ForEachLocalItem(v.data(), v.size(), [&](uint16_t tag, const uint8_t* p, size_t n) {
    std::string value = Bytes(p, n);
    if (tag == 0x3F05 && bCbr) {
      value = Be(eubc + static_cast<uint64_t>(std::max<int64_t>(uniform, 0)), 4);
    } else if (tag == 0x3F08 && bNewSlice) {
      value = Be(nSlices + 1, 1);
    } else if (tag == 0x3F09 && n >= 8 && bAdded) {
      const uint64_t count = ReadBigEndian(p, 4), size = ReadBigEndian(p + 4, 4);
      if (size != 6 || count * 6 + 8 != n) {
        ok = false;
      } else {
        value = Be(count + 1, 4) + Be(6, 4) + Bytes(p + 8, n - 8) +
                (bCbr ? Be(0, 1) + Be(0, 1) + Be(eubc, 4) : Be(0, 1) + Be(nSlices + 1, 1) + Be(0, 4));
      }
    } else if (tag == 0x3F0A && n >= 8) {
      const uint64_t count = ReadBigEndian(p, 4), size = ReadBigEndian(p + 4, 4);
      if (size < 11u + 4u * nSlices || count * size + 8 != n) {
        ok = false;
      } else {
        value = Be(count, 4) + Be(size + (bNewSlice ? 4 : 0), 4);
        for (uint64_t i = 0; i < count; ++i) {
          const uint8_t* e = p + 8 + i * size;
          const uint64_t k = start + i;
          value += Bytes(e, 3);
          value += Be(ReadBigEndian(e + 3, 8) + growthAt(k), 8);
          value += Bytes(e + 11, 4u * nSlices);
          if (bNewSlice) value += Be(k < g.ancOffset.size() ? g.ancOffset[k] : 0, 4);
          value += Bytes(e + 11 + 4 * nSlices, static_cast<size_t>(size - 11 - 4 * nSlices));
        }
      }
    }
    if (value.size() > 0xFFFF) ok = false;
    AppendItem(items, tag, value);
  });
  if (!bParsed || !ok) return false;
  if (bNewSlice && !bHasSlices) AppendItem(items, 0x3F08, Be(1, 1));
  out += SetKlv(MxfKeys::kIndexTableSegment, items);
  return true;
}

// One copy of the source into out: pass 0 measures the essence growth, pass 1 (bFinal) writes the file that
// states it. Run gives 0 or an MxfExportResult.
class CMxfCopyPass {
public:
  CMxfCopyPass(IMxfInput& in, const MxfExportRequest& req, const MxfParseContext& ctx, const SourcePlan& plan,
               int nRate, int nMode, int64_t startFrame, bool bReplace, bool bFinal, SourceGrowth& growth,
               const NewIds& ids, const CMxfFile& afd, std::string& out, MxfSpill& spill, IReporter& reporter)
      : m_in(in), m_req(req), m_ctx(ctx), m_plan(plan), m_nRate(nRate), m_nMode(nMode), m_startFrame(startFrame),
        m_bReplace(bReplace), m_bFinal(bFinal), m_growth(growth), m_ids(ids), m_afd(afd), m_out(out),
        m_spill(spill), m_reporter(reporter), m_w(in) {}

  int Run();

private:
  // The position in the new file of the next byte (the bytes before the buffer went to the spill).
  uint64_t At() const { return m_spill.nBase + m_out.size(); }
  int Configure();
  std::string AncElement(const std::vector<Smpte436Packet>& kept, bool bPad);
  void InsertAnc();
  void EndIndexRun();
  void AddedSets();
  // The KLV at m_h: 0 when it is written (or left out), else an MxfExportResult.
  int CopyKlv();
  int CopyPartition();
  void ReplaceAncElement();
  bool CopyFill();
  bool CopyHeaderSet(int cls);
  // Adds what the KLV just written grew the essence stream by, when it is part of the stream.
  void Account();
  int WritePartitionsAndRip();

  IMxfInput& m_in;
  const MxfExportRequest& m_req;
  const MxfParseContext& m_ctx;
  const SourcePlan& m_plan;
  const int m_nRate, m_nMode;
  const int64_t m_startFrame;
  const bool m_bReplace, m_bFinal;
  SourceGrowth& m_growth;
  const NewIds& m_ids;
  const CMxfFile& m_afd;
  std::string& m_out;
  MxfSpill& m_spill;
  IReporter& m_reporter;

  SourceGrowth m_measured;
  CCapEncoder m_encoder;
  CCdp m_cdp;
  bool m_bTeletext = false;
  CTeletextEncoder m_teletext;
  bool m_bKwv = false;
  CKwvFile m_kwv;
  uint8_t m_nWrapping = 1;
  // The AFD packets every new element carries (none for a KWV source), each 11 samples in an array of 12.
  std::vector<Smpte436Packet> m_afdPackets;
  size_t m_nElementBytes = 0;
  std::vector<NewPartition> m_partitions;
  uint32_t m_nKag = 1;
  size_t m_nextPackage = 0;
  bool m_bIndexRun = false;
  size_t m_nIndexStart = 0;
  std::vector<uint8_t> m_v;
  CMxfWalker m_w;
  KlvHeader m_h;
  bool m_bFilled = false;  // elements of varying size: a fill after each makes them one size
  uint64_t m_nGrowth = 0;  // T: an added element and its fill (set by the KAG)
  uint64_t m_essenceSrc = 0, m_essenceOut = 0;
  bool m_bAfterEssence = false;
  size_t m_packageOutStart = 0;
  size_t m_nPackagesSeen = 0;
  // The KLV being copied: its bytes in the source, whether it is part of the essence stream, and where its
  // copy starts in the new file.
  uint64_t m_srcBytes = 0;
  bool m_bInStream = false;
  uint64_t m_outBefore = 0;
};

// The encoders of the frames' data, the KWV file, the AFD packets and the size of an added element.
int CMxfCopyPass::Configure() {
  const MxfExportRequest& req = m_req;
  m_encoder.Configure(m_nRate, m_nMode, static_cast<uint32_t>(m_startFrame), req.pSettings, true);
  m_bTeletext = req.pTeletext != nullptr;
  if (m_bTeletext) {
    int page = 888, magazine = 0, pageByte = 0x88;
    TeletextPageOf(req.nTeletextPage, page, magazine, pageByte);
    CTeletextPageSettings ts;
    ts.m_nDoubleRate = m_nRate >= 5 ? 1 : 0;
    ts.m_nVancLineF1 = req.nTeletextVancLineF1;
    ts.m_nVancLineF2 = req.nTeletextVancLineF2;
    ts.m_nMagazine = magazine;
    ts.m_nPage = pageByte;
    ts.m_nVbiLine1 = req.nTeletextVbiLineF1 != 0 ? req.nTeletextVbiLineF1 : req.nTeletextVbiLineF2;
    ts.m_nVbiLine2 = req.nTeletextVbiLineF1 != 0 ? req.nTeletextVbiLineF2 : 0;
    ts.m_nFillerType = req.nTeletextFillerType;
    ts.m_nNationalOption = req.nTeletextNationalOption;
    m_teletext.SetPageSettings(ts);
    m_teletext.Configure(m_nRate, m_nMode, static_cast<uint32_t>(m_startFrame));
  }
  m_bKwv = !req.strKwvPath.empty();
  if (m_bKwv) {
    if (m_kwv.OpenAndScanFile(req.strKwvPath) != 0 || m_kwv.SyncGetNextFrame(CTimecode(m_startFrame, m_nMode)) < 0) {
      Fail(m_reporter, "Error opening input KWV file.\n\n", req.strKwvPath);
      return kMxfExportInputOpen;
    }
  }
  m_nWrapping = m_ctx.nFrameLayout == 0 ? 4 : 1;
  if (!m_bKwv) m_afd.AddAfdPackets(m_afdPackets, m_nWrapping);
  m_nElementBytes = (m_bKwv ? kKwvElementBytes : m_bTeletext ? kTeletextElementBytes : kAncElementBytes) +
                    m_afdPackets.size() * (6 + 8 + 12);
  m_bFilled = m_bTeletext || m_bKwv;
  m_nGrowth = m_nElementBytes + (m_bFilled ? 20 : 0);
  return 0;
}

// The element of one frame: the packets kept from the source element, then the frame's CDP.
std::string CMxfCopyPass::AncElement(const std::vector<Smpte436Packet>& kept, bool bPad) {
  const MxfExportRequest& req = m_req;
  std::vector<Smpte436Packet> fresh;
  if (m_bKwv) {
    m_kwv.NextFrame();
    for (int i = 0; i < m_kwv.FramePacketCount(); ++i) {
      Smpte436Packet p;
      p.nLine = static_cast<uint16_t>(m_kwv.FramePacketLine(i));
      p.nWrapping = m_ctx.nFrameLayout == 0 ? 4 : 1;
      p.nCoding = 4;
      const int n = std::min<int>(m_kwv.FramePacketLength(i), 258);
      p.payload.assign(m_kwv.FramePacket(i), m_kwv.FramePacket(i) + std::max(n, 0));
      fresh.push_back(std::move(p));
    }
  }
  if (m_bTeletext && !m_bKwv) {
    uint8_t p1[CTeletextEncoder::kMaxSdpBytes], p2[CTeletextEncoder::kMaxSdpBytes];
    size_t n1 = 0, n2 = 0;
    const int n = m_teletext.EncodeFrame(*req.pTeletext, p1, &n1, p2, &n2);
    for (int i = 0; i < n; ++i) {
      Smpte436Packet p;
      p.nLine = static_cast<uint16_t>(i == 0 ? req.nTeletextVancLineF1 : req.nTeletextVancLineF2);
      p.nWrapping = m_ctx.nFrameLayout == 0 ? 4 : 1;
      p.nCoding = 4;
      const uint8_t* b = i == 0 ? p1 : p2;
      p.payload.assign(b, b + (i == 0 ? n1 : n2));
      unsigned sum = 0;
      for (uint8_t c : p.payload) sum += c;
      p.payload.push_back(static_cast<uint8_t>(sum & 0xFF));
      fresh.push_back(std::move(p));
    }
  }
  fresh.insert(fresh.end(), m_afdPackets.begin(), m_afdPackets.end());
  if (m_bTeletext || m_bKwv) {
    std::string value = Be(kept.size() + fresh.size(), 2);
    const std::vector<Smpte436Packet>* lists[] = {&kept, &fresh};
    for (const std::vector<Smpte436Packet>* list : lists)
      for (const Smpte436Packet& p : *list) {
        const size_t padded = (p.payload.size() + 3) / 4 * 4;
        value += Be(p.nLine, 2) + Be(p.nWrapping, 1) + Be(p.nCoding, 1) + Be(p.payload.size(), 2) + Be(padded, 4) +
                 Be(1, 4) + Bytes(p.payload.data(), p.payload.size()) + std::string(padded - p.payload.size(), '\0');
      }
    return SetKlv(MxfKeys::kAncElement, value);
  }
  m_encoder.EncodeFrame(m_cdp, req.pCache);
  const std::string payload = BuildCdpAncPacket(m_cdp.m_data, m_cdp.m_nLength);
  std::string value = Be(kept.size() + 1 + fresh.size(), 2);
  auto putPacket = [&value](const Smpte436Packet& p) {
    const size_t padded = (p.payload.size() + 3) / 4 * 4;
    value += Be(p.nLine, 2) + Be(p.nWrapping, 1) + Be(p.nCoding, 1) + Be(p.payload.size(), 2) + Be(padded, 4) +
             Be(1, 4) + Bytes(p.payload.data(), p.payload.size()) + std::string(padded - p.payload.size(), '\0');
  };
  for (const Smpte436Packet& p : kept) putPacket(p);
  const size_t array = bPad ? kAncArray : (payload.size() + 3) / 4 * 4;
  value += Be(9, 2) + Be(m_nWrapping, 1) + Be(4, 1) + Be(payload.size(), 2) + Be(array, 4) +
           Be(1, 4) + payload + std::string(array - payload.size(), '\0');
  for (const Smpte436Packet& p : fresh) putPacket(p);  // the AFD packets
  return SetKlv(MxfKeys::kAncElement, value);
}

void CMxfCopyPass::InsertAnc() {
  if (m_nextPackage < m_measured.ancOffset.size()) m_measured.ancOffset[m_nextPackage] = At() - m_packageOutStart;
  const size_t before = At();
  m_out += AncElement({}, true);
  const size_t fill = static_cast<size_t>(m_nGrowth - (At() - before));
  if (fill) {
    m_out += Bytes(MxfKeys::kFillV1, 16);
    WriteBerLength4(static_cast<uint32_t>(fill - 20), m_out);
    m_out.append(fill - 20, '\0');
  }
  m_essenceOut += At() - before;
}

void CMxfCopyPass::EndIndexRun() {
  if (m_bIndexRun && !m_partitions.empty()) m_partitions.back().nIndexBytes = At() - m_nIndexStart;
  m_bIndexRun = false;
}

// The sets a captioned copy adds to the header metadata after its multiple descriptor: the ANC data
// descriptor and the data track of each package.
void CMxfCopyPass::AddedSets() {
  const NewIds& ids = m_ids;
  const SourcePlan& plan = m_plan;
  std::string d;
  AppendItem(d, 0x3C0A, ids.descriptor);
  AppendItem(d, 0x3006, Be(ids.nTrackId, 4));
  AppendItem(d, 0x3001, plan.editRate);
  AppendItem(d, 0x3002, Be(plan.nDuration, 8));
  AppendItem(d, 0x3004, Bytes(MxfKeys::kLabel436m, 16));
  m_out += SetKlv(MxfKeys::kAncDataDescriptor, d);
  struct Track {
    const std::string &track, &seq, &clip;
    uint32_t nNumber;
    std::string source;
    uint32_t nSourceTrack;
  };
  const Track tracks[2] = {{ids.trackM, ids.seqM, ids.clipM, 0, plan.file.packageUid, ids.nTrackId},
                           {ids.trackF, ids.seqF, ids.clipF, 0x17010201, std::string(32, '\0'), 0}};
  for (const Track& t : tracks) {
    std::string tr, sq, cl;
    AppendItem(tr, 0x3C0A, t.track);
    AppendItem(tr, 0x4801, Be(ids.nTrackId, 4));
    AppendItem(tr, 0x4804, Be(t.nNumber, 4));
    AppendItem(tr, 0x4B01, plan.editRate);
    AppendItem(tr, 0x4B02, Be(0, 8));
    AppendItem(tr, 0x4803, t.seq);
    AppendItem(sq, 0x3C0A, t.seq);
    AppendItem(sq, 0x0201, Bytes(MxfKeys::kDataDataDef, 16));
    AppendItem(sq, 0x0202, Be(plan.nDuration, 8));
    AppendItem(sq, 0x1001, Be(1, 4) + Be(16, 4) + t.clip);
    AppendItem(cl, 0x3C0A, t.clip);
    AppendItem(cl, 0x0201, Bytes(MxfKeys::kDataDataDef, 16));
    AppendItem(cl, 0x0202, Be(plan.nDuration, 8));
    AppendItem(cl, 0x1201, Be(0, 8));
    AppendItem(cl, 0x1101, t.source);
    AppendItem(cl, 0x1102, Be(t.nSourceTrack, 4));
    m_out += SetKlv(MxfKeys::kTimelineTrack, tr) + SetKlv(MxfKeys::kSequence, sq) + SetKlv(MxfKeys::kSourceClip, cl);
  }
}

void CMxfCopyPass::Account() {
  if (m_bInStream) {
    m_essenceSrc += m_srcBytes;
    m_essenceOut += At() - m_outBefore;
  }
}

int CMxfCopyPass::CopyPartition() {
  const KlvHeader& h = m_h;
  const uint8_t* k = h.key;
  PartitionPack pack;
  if (!ReadValue(m_in, h, m_v, 65536) || !ParsePartitionPack(m_v.data(), m_v.size(), k[13] - 1, pack)) {
    Fail(m_reporter, "Unable to process this type of MXF file.\n\n", m_req.strSource,
         "The partition pack at byte " + std::to_string(h.nPos) + " cannot be read.");
    return kMxfExportUnsupported;
  }
  m_nKag = pack.nKag ? pack.nKag : 1;
  if (m_nKag > (1u << 20)) {
    Fail(m_reporter, "Unable to process this type of MXF file.\n\n", m_req.strSource);
    return kMxfExportUnsupported;
  }
  if (m_partitions.empty()) {
    m_nGrowth = m_nElementBytes + (m_bFilled ? 20 : 0);
    if (m_nKag > 1 && m_nGrowth % m_nKag) m_nGrowth = (m_nElementBytes + 20 + m_nKag - 1) / m_nKag * m_nKag;
  }
  NewPartition np;
  np.nPos = At();
  np.nKind = pack.nKind;
  np.nBodySid = pack.nBodySid;
  np.nOldBodyOffset = pack.nBodyOffset + (m_essenceOut - m_essenceSrc);
  np.nPackagesBefore = m_nPackagesSeen;
  std::vector<std::array<uint8_t, 16>> labels = pack.labels;
  if (!labels.empty() && !m_bReplace) {
    std::array<uint8_t, 16> anc, multiple;
    std::memcpy(anc.data(), MxfKeys::kLabel436m, 16);
    std::memcpy(multiple.data(), MxfKeys::kLabelMultiple, 16);
    auto place = std::find_if(labels.begin(), labels.end(),
                              [](const auto& l) { return UlEqual(l.data(), MxfKeys::kLabelMultiple); });
    const bool bMultiple = place != labels.end();
    labels.insert(place, anc);
    if (!bMultiple) labels.push_back(multiple);  // the picture's container alone had no multiple label
  }
  std::string value = Bytes(m_v.data(), 80) + Be(labels.size(), 4) + Be(16, 4);
  for (const auto& l : labels) value += Bytes(l.data(), 16);
  m_out += Bytes(k, 16);
  WriteBerLength4(static_cast<uint32_t>(value.size()), m_out);
  np.nValue = At();
  m_out += value;
  m_partitions.push_back(np);
  return 0;
}

// A 436M element of the source: replaced by the frame's element; its other packets are kept.
void CMxfCopyPass::ReplaceAncElement() {
  MxfParseContext one = m_ctx;
  CMxfFile parser;
  parser.ParseAncPacket(one, m_in, m_h, {});
  std::vector<Smpte436Packet> kept;
  for (const Smpte436Packet& p : one.packets) {
    const bool bVanc = p.nWrapping >= 1 && p.nWrapping <= 4;
    if (m_bTeletext && one.bAncElement && bVanc && !p.payload.empty() && p.payload[0] == 0x43) continue;
    if (!m_bTeletext && one.bAncElement && bVanc && !p.payload.empty() && p.payload[0] == 0x61) {
      CCdp source;
      if (source.FindInAnc(p.payload.data(), p.payload.size()) == 0 && CdpCcDataUsable(source.Parse()))
        m_encoder.PassThroughCdp(source, m_req.pCache);
      continue;
    }
    if (one.bAncElement && bVanc && !p.payload.empty() && p.payload[0] == 0x41) continue;  // AFD
    if (one.bAncElement) kept.push_back(p);
  }
  if (m_bKwv) kept.clear();  // a KWV file's packets are the frame's only ones
  m_out += AncElement(kept, false);
  Account();
}

// A fill keeps its end's place within the KAG: TRUE when it was written so.
bool CMxfCopyPass::CopyFill() {
  const KlvHeader& h = m_h;
  const uint64_t srcEndMod = static_cast<uint64_t>(h.End()) % m_nKag;
  if ((At() - static_cast<uint64_t>(h.nPos)) % m_nKag == 0) return false;
  uint64_t end = At() + 20;
  end += (srcEndMod + m_nKag - end % m_nKag) % m_nKag;
  m_out += Bytes(h.key, 16);
  WriteBerLength4(static_cast<uint32_t>(end - At() - 4), m_out);
  m_out.append(static_cast<size_t>(end - At()), '\0');
  Account();
  return true;
}

// A set of the header metadata that the captioned copy changes (the preface, the content storage, the
// packages, the descriptors): TRUE when it was written here.
bool CMxfCopyPass::CopyHeaderSet(int cls) {
  const SourcePlan& plan = m_plan;
  const NewIds& ids = m_ids;
  KlvRecord rec;
  LocalSetIndex index;
  if (!ReadKlvRecord(m_in, m_h, rec) || !IndexLocalSet(rec, index)) return false;
  const std::string id = ItemOf(rec.value, 0x3C0A);
  auto append = [&](uint16_t tag, const std::string& add) {
    const int item = FindLocalItem(rec, index, tag);
    if (item >= 0) AppendToBatchItem(rec, index, item, reinterpret_cast<const uint8_t*>(add.data()), add.size());
  };
  bool bWritten = false;
  if (!m_bReplace && plan.bSingleDescriptor && id == plan.file.descriptorUid) {
    // The picture's descriptor, now one of two: it names its track, and a multiple descriptor over it
    // and the data descriptor follows.
    if (!plan.bDescriptorLinked) {
      const std::string linked = Be(0x3006, 2) + Be(4, 2) + Be(plan.nPictureTrackId, 4);
      rec.value.insert(rec.value.end(), linked.begin(), linked.end());
      rec.nLength = rec.value.size();
    }
    WriteKlvRecord(rec, 4, m_out);
    uint8_t multipleKey[16];
    std::memcpy(multipleKey, MxfKeys::kAncDataDescriptor, 16);
    multipleKey[14] = 0x44;
    std::string m;
    AppendItem(m, 0x3C0A, ids.multiple);
    AppendItem(m, 0x3001, plan.editRate);
    AppendItem(m, 0x3004, Bytes(MxfKeys::kLabelMultiple, 16));
    AppendItem(m, 0x3F01, Be(2, 4) + Be(16, 4) + plan.file.descriptorUid + ids.descriptor);
    m_out += SetKlv(multipleKey, m);
    AddedSets();
    return true;
  }
  switch (m_bReplace && cls != 0x30 ? -1 : cls) {
    case 0x2F: {
      // The label goes where the partition packs have it: before the multiple-wrappings label, which
      // follows it when the source had one container only.
      append(0x3B0A, Bytes(MxfKeys::kLabel436m, 16));
      if (plan.bSingleDescriptor && IndexLocalSet(rec, index)) append(0x3B0A, Bytes(MxfKeys::kLabelMultiple, 16));
      if (IndexLocalSet(rec, index)) {
        const int item = FindLocalItem(rec, index, 0x3B0A);
        if (item >= 0 && index.length[item] >= 8 + 32) {
          uint8_t* last = rec.value.data() + index.value[item] + index.length[item] - 16;
          if (UlEqual(last - 16, MxfKeys::kLabelMultiple)) std::swap_ranges(last - 16, last, last);
        }
      }
      break;
    }
    case 0x36:
      if (id == plan.material.uid) append(0x4403, ids.trackM);
      break;
    case 0x37:
      if (id == plan.file.uid) {
        append(0x4403, ids.trackF);
        if (plan.bSingleDescriptor && IndexLocalSet(rec, index)) {
          // The package's descriptor becomes the multiple one written after the picture's.
          const int item = FindLocalItem(rec, index, 0x4701, true, 16);
          if (item >= 0) std::memcpy(rec.value.data() + index.value[item], ids.multiple.data(), 16);
        }
      }
      break;
    case 0x44:
      if (id == plan.multipleDescriptorUid) {
        append(0x3F01, ids.descriptor);
        WriteKlvRecord(rec, 4, m_out);
        bWritten = true;
        AddedSets();
      }
      break;
    case 0x30: {
      KlvPacket p;
      if (id.size() == 16) p.AddUid(0x3C0A, reinterpret_cast<const uint8_t*>(id.data()));
      p.AddUid(0x3C09, reinterpret_cast<const uint8_t*>(ids.generation.data()));
      p.AddUtf16(0x3C01, u"Morvane, LLC");
      p.AddUtf16(0x3C02, u"Quillora");
      p.AddUtf16(0x3C04, u"5.17");
      p.AddUid(0x3C05, kProductUid);
      const std::string ts = TimestampBytes(m_req.nNowSeconds);
      p.AddItem(0x3C06, reinterpret_cast<const uint8_t*>(ts.data()), 8);
      m_out += p.Serialize();
      bWritten = true;
      break;
    }
    default: break;
  }
  if (!bWritten && !m_bReplace && (cls == 0x2F || cls == 0x36 || cls == 0x37 || cls == 0x44)) {
    WriteKlvRecord(rec, 4, m_out);
    bWritten = true;
  }
  return bWritten;
}

int CMxfCopyPass::CopyKlv() {
  const KlvHeader& h = m_h;
  const uint8_t* k = h.key;
  const std::string& path = m_req.strSource;
  m_srcBytes = static_cast<uint64_t>(h.End() - h.nPos);
  if (!m_bReplace)
    while (m_nextPackage < m_plan.packageEnds.size() && m_plan.packageEnds[m_nextPackage] == h.nPos) {
      InsertAnc();
      ++m_nextPackage;
    }
  if (m_nPackagesSeen < m_plan.packageStarts.size() && m_plan.packageStarts[m_nPackagesSeen] == h.nPos) {
    m_measured.atPackage[m_nPackagesSeen] = m_essenceOut - m_essenceSrc;
    m_packageOutStart = At();
    ++m_nPackagesSeen;
  }
  if (m_bIndexRun && !UlEqual(k, MxfKeys::kIndexTableSegment) && !IsFill(k)) EndIndexRun();
  if (!m_partitions.empty() && m_partitions.back().nPrimer >= 0 && m_partitions.back().nMetadataEnd < 0 &&
      !IsHeaderSet(k) && !IsFill(k))
    m_partitions.back().nMetadataEnd = static_cast<int64_t>(At());
  const bool bEssence = IsEssence(k);
  m_bInStream = bEssence || (IsFill(k) && m_bAfterEssence);
  if (!IsFill(k)) m_bAfterEssence = bEssence;
  m_spill.Drain(m_out);
  m_outBefore = At();

  if (IsPartition(k)) return CopyPartition();
  if (UlEqual(k, MxfKeys::kPrimerPack) && !m_partitions.empty())
    m_partitions.back().nPrimer = static_cast<int64_t>(At());
  if (UlEqual(k, MxfKeys::kRandomIndexPack)) return 0;  // written again at the end
  if (m_bReplace && EssenceItemType(k) == 0x17 && !(k[14] >= 5 && k[14] <= 7)) {
    ReplaceAncElement();
    return 0;
  }
  if (IsFill(k) && m_nKag > 1 && CopyFill()) return 0;
  if (UlEqual(k, MxfKeys::kIndexTableSegment)) {
    if (!m_bIndexRun) {
      m_bIndexRun = true;
      m_nIndexStart = At();
    }
    if (ReadValue(m_in, h, m_v, 64u << 20) && RewriteIndexSegment(m_v, m_growth, !m_bReplace, m_bFinal, m_out))
      return 0;
    Fail(m_reporter, "Unable to process this type of MXF file.\n\n", path);
    return kMxfExportUnsupported;
  }
  const int cls = IsHeaderSet(k) ? LocalSetClass(k) : -1;
  if (cls >= 0 && CopyHeaderSet(cls)) return 0;
  // Every other KLV as it stands: key, length field and value.
  const size_t bufferBefore = m_out.size();
  m_out.resize(bufferBefore + static_cast<size_t>(m_srcBytes));
  if (m_in.ReadAt(h.nPos, &m_out[bufferBefore], static_cast<size_t>(m_srcBytes)) != m_srcBytes) {
    Fail(m_reporter, "Error reading input file.\n\n", path, WhyUnreadable(m_in));
    return kMxfExportUnsupported;
  }
  Account();
  return 0;
}

// Every partition pack from the positions in the new file, then the RIP.
int CMxfCopyPass::WritePartitionsAndRip() {
  if (m_partitions.empty() || m_partitions.back().nKind != 3) {
    Fail(m_reporter, "No footer segment found. Invalid MXF file.\n\n", m_req.strSource, WhyUnreadable(m_in));
    return kMxfExportUnsupported;
  }
  const uint64_t footer = m_partitions.back().nPos;
  for (size_t i = 0; i < m_partitions.size(); ++i) {
    const NewPartition& p = m_partitions[i];
    const uint64_t f = p.nValue;
    m_spill.Put(m_out, p.nPos, f + 8);
    m_spill.Put(m_out, i ? m_partitions[i - 1].nPos : 0, f + 16);
    m_spill.Put(m_out, footer, f + 24);
    const uint64_t hbc =
        p.nPrimer >= 0 && p.nMetadataEnd > p.nPrimer ? static_cast<uint64_t>(p.nMetadataEnd - p.nPrimer) : 0;
    m_spill.Put(m_out, hbc, f + 32);
    m_spill.Put(m_out, p.nIndexBytes, f + 40);
    if (p.nBodySid) m_spill.Put(m_out, p.nOldBodyOffset, f + 52);
  }
  std::string rip;
  for (const NewPartition& p : m_partitions) rip += Be(p.nBodySid, 4) + Be(p.nPos, 8);
  rip += Be(16 + 4 + rip.size() + 4, 4);
  m_out += Bytes(MxfKeys::kRandomIndexPack, 16);
  WriteBerLength4(static_cast<uint32_t>(rip.size()), m_out);
  m_out += rip;
  return 0;
}

int CMxfCopyPass::Run() {
  m_out.clear();
  m_spill.nBase = 0;
  if (const int r = Configure(); r != 0) return r;
  m_measured.atPackage.assign(m_plan.packageStarts.size(), 0);
  m_measured.ancOffset.assign(m_bReplace ? 0 : m_plan.packageStarts.size(), 0);

  const int64_t nSize = m_in.Size() > 0 ? m_in.Size() : 1;
  for (;;) {
    const CMxfWalker::Step s = m_w.Next(m_h);
    if (s == CMxfWalker::End) break;
    if (s != CMxfWalker::Klv) {
      Fail(m_reporter, "Error reading input file.\n\n", m_req.strSource, WhyUnreadable(m_in));
      return kMxfExportUnsupported;
    }
    m_reporter.StepProgress(static_cast<int>((m_bFinal ? 50 : 0) + m_h.nPos * 50 / nSize));
    if (m_reporter.EscapeAbort("Abort Encode Captions into MXF file ?")) return kMxfExportCancelled;
    if (const int r = CopyKlv(); r != 0) return r;
  }
  if (!m_bReplace)
    while (m_nextPackage < m_plan.packageEnds.size()) {
      InsertAnc();
      ++m_nextPackage;
    }
  EndIndexRun();
  m_measured.nTotal = m_essenceOut - m_essenceSrc;
  if (!m_bFinal) {
    m_growth = m_measured;
    return 0;
  }
  return WritePartitionsAndRip();
}


}  // namespace

void TeletextPageOf(int nPageSetting, int& nPage, int& nMagazine, int& nPageByte) {
  nPage = nPageSetting >= 100 && nPageSetting <= 899 ? nPageSetting : 888;
  nMagazine = nPage / 100 == 8 ? 0 : nPage / 100;
  nPageByte = ((nPage / 10) % 10) << 4 | (nPage % 10);
}

std::string BuildCdpAncPacket(const uint8_t* pCdp, size_t nLength) {
  std::string payload = {'\x61', '\x01', static_cast<char>(nLength)};
  payload.append(reinterpret_cast<const char*>(pCdp), nLength);
  unsigned sum = 0;
  for (char c : payload) sum += static_cast<uint8_t>(c);
  payload.push_back(static_cast<char>(sum & 0xFF));
  return payload;
}

int ClassifyMxfVideo(uint32_t nRateNum, uint32_t nRateDen, uint8_t nFrameLayout, uint8_t nSignalStandard) {
  const uint32_t q = nRateDen ? nRateNum / nRateDen : 0;
  if (nSignalStandard == 1) return q == 25 || q == 50 ? 2 : 1;
  if (nFrameLayout == 0) {
    switch (q) {
      case 23: return 4;
      case 24: return 3;
      case 25: return 2;
      case 29: return 1;
      case 30: return 0;
      case 50: return 5;
      case 59: return 6;
      case 60: return 7;
      default: return -1;
    }
  }
  switch (q) {
    case 23: case 47: return 4;
    case 24: case 48: return 3;
    case 25: case 50: return 2;
    case 29: case 59: return 1;
    case 30: case 60: return 0;
    default: return -1;
  }
}

namespace {

int ExportMxfCaptionsInto(IMxfInput& in, const MxfExportRequest& req, std::string& out, std::FILE* pFile,
                          IReporter& reporter) {
  const std::string& path = req.strSource;
  CMxfFile mxf;
  MxfParseContext ctx;
  InitParseContext(ctx, 1);
  const int scan = mxf.PreScan(ctx, in);
  if (!(scan & 1) || !((scan & 2) || (req.bAcceptCdci && (scan & 4)))) {
    std::string why = WhyUnreadable(in);
    if (why.empty())
      why = !(scan & 1) ? "It has no time code component."
                        : "It has no MPEG picture descriptor: Can not find Frame Wrapped MPEG or AVC Video essence.";
    Fail(reporter, "Error scanning input file.\n\n", path, why);
    return kMxfExportUnsupported;
  }
  const int nRate = ClassifyMxfVideo(ctx.nRateNum, ctx.nRateDen, ctx.nFrameLayout, ctx.nSignalStandard);
  if (nRate < 0) {
    Fail(reporter, "Unrecognized Video format or frame rate.\n\n", path);
    return kMxfExportUnsupported;
  }
  int nFileMode = 0;
  bool bDouble = false;
  TimecodeModeOfBase(ctx.nRoundedBase, !ctx.bNonDrop, nFileMode, bDouble);
  const int64_t fileFrames = static_cast<int64_t>(bDouble ? ctx.nStartTimecode / 2 : ctx.nStartTimecode);
  // The export counts in the document's mode (a KWV file's own): the start is the file's time code read in
  // it, or the start given.
  int nMode = req.nDocMode;
  if (!req.strKwvPath.empty()) {
    CKwvFile probe;
    if (probe.OpenAndScanFile(req.strKwvPath) != 0) {
      Fail(reporter, "Error opening input KWV file.\n\n", req.strKwvPath);
      return kMxfExportInputOpen;
    }
    if (probe.TimeCodeMode() >= 0) nMode = probe.TimeCodeMode();
  }
  int64_t startFrame = CTimecode(CTimecode(fileFrames, nFileMode).GetText(), nMode).GetFrames();
  if (req.pTeletext && !reporter.IsBatchMode() && (nMode != 2 || (nRate != 2 && nRate != 5))) {
    static const char* const kModes[] = {"Current Time Code Mode = NTSC Non-Drop Frame (30fps)\n",
                                         "Current Time Code Mode = NTSC Drop Frame (29.97fps)\n",
                                         "Current Time Code Mode = PAL (25fps)\n",
                                         "Current Time Code Mode = FILM (24fps)\n"};
    static const char* const kRates[] = {"MXF file Video Frame Rate = 30fps.\n\n", "MXF file Video Frame Rate = 29.97fps\n\n",
                                         "MXF file Video Frame Rate = 25fps.\n\n", "MXF file Video Frame Rate = 24fps.\n\n",
                                         "MXF file Video Frame Rate = 23.976fps.\n\n", "MXF file Video Frame Rate = 50fps.\n\n",
                                         "MXF file Video Frame Rate = 59.94fps.\n\n", "MXF file Video Frame Rate = 60fps.\n\n"};
    reporter.Message(std::string("WARNING exporting teletext MXF file.\n\n") + kModes[nMode >= 0 && nMode <= 3 ? nMode : 1] +
                         (nRate >= 0 && nRate <= 7 ? kRates[nRate] : "MXF file Video Frame Rate = unknown.\n\n") +
                         "For Teletext export, the Time Code Mode should normally be PAL,\n"
                         "and the Video Frame Rate should normally be 25fps or 50fps.",
                     ReportIcon::Warning);
  }
  if (req.bUseStart && req.strStart.size() >= 11) startFrame = CTimecode(req.strStart, nMode).GetFrames();
  if (req.chooseStart) {
    std::string start = CTimecode(startFrame, nMode).GetText();
    if (!req.chooseStart(CTimecode(fileFrames, nFileMode).GetText(), nMode, start)) return kMxfExportCancelled;
    if (CTimecode::IsValidText(start, nMode)) startFrame = CTimecode(start, nMode).GetFrames();
  }
  // AFD: the source's own kept as it was (its bytes and lines), or the chosen code on the chosen line; in both
  // fields only for 1080i output.
  if (req.chooseAfd && req.strKwvPath.empty()) {
    AfdChoice choice;
    choice.bSourceHasAfd = mxf.m_bAfdFound;
    choice.nSourceByte = mxf.m_afd[0];
    req.chooseAfd(choice);
    mxf.m_bInsertAfd = choice.bInsert;
    if (choice.bInsert && !(choice.bPreserve && mxf.m_bAfdFound)) {
      std::memset(mxf.m_afd, 0, sizeof mxf.m_afd);
      mxf.m_afd[0] = choice.nByte;
      mxf.m_bAfdLine11 = choice.bLine11;
      const bool b1080i = ctx.nFrameLayout == 1 &&
                          (ctx.nDisplayWidth == 1920 || ctx.nStoredWidth == 1920 || ctx.nSignalStandard == 4);
      mxf.m_bAfdSecondField = choice.bBothFields && b1080i;
    }
  }

  SourcePlan plan;
  if (!PlanSource(in, plan, req.bAcceptCdci)) {
    Fail(reporter, "Error reading input file.\n\n", path, WhyUnreadable(in));
    return kMxfExportUnsupported;
  }
  const bool bDescribed =
      plan.bHasMultiple || (plan.bSingleDescriptor && (plan.bDescriptorLinked || plan.nPictureTrackId != 0));
  if (!plan.bVideo || !plan.material.bFound || !plan.file.bFound || !bDescribed || plan.packageStarts.empty() ||
      plan.editRate.size() != 8) {
    Fail(reporter, plan.bVideo ? "Unable to process this type of MXF file.\n\n"
                               : "Can not find Frame Wrapped MPEG or AVC Video essence.\n"
                                 "Unable to process this type of MXF file.\n\n",
         path);
    return kMxfExportUnsupported;
  }

  // The file has frames from its start for as many content packages as it holds: a caption whose bytes would
  // all be sent before the first frame, or that starts after the last, has no frame to go on and is left out
  // (counted in a warning) rather than crowded into the first frames.
  CCaptionCache within;
  MxfExportRequest trimmed;
  const MxfExportRequest* pReq = &req;
  if (req.pCache && req.strKwvPath.empty() && !req.pCache->IsEmpty()) {
    const int64_t first = startFrame, end = startFrame + static_cast<int64_t>(plan.packageStarts.size());
    within = *req.pCache;
    size_t nCaptions = 0;
    const size_t nLeftOut = within.RemoveEntriesIf([&](const CCaptionCacheEntry& e) {
      const int64_t frame = static_cast<int64_t>(e.m_nFrame);
      const bool bOut = frame >= end || frame + static_cast<int64_t>(e.PairCount()) <= first;
      if (bOut && e.HasText()) ++nCaptions;
      return bOut;
    });
    if (nLeftOut > 0) {
      trimmed = req;
      trimmed.pCache = &within;
      pReq = &trimmed;
    }
    if (nCaptions > 0) {
      const std::string text =
          "WARNING exporting MXF file.\n\n" + std::to_string(nCaptions) +
          (nCaptions == 1 ? " caption lies" : " captions lie") + " outside the time code span of the video file (" +
          CTimecode(first, nMode).GetText() + " to " + CTimecode(end, nMode).GetText() +
          ") and " + (nCaptions == 1 ? "was" : "were") + " left out.\n\n" + path;
      // Batch mode writes it to standard error; the job goes on.
      reporter.Message(text, reporter.IsBatchMode() ? ReportIcon::Error : ReportIcon::Warning);
    }
  }

  // New identifiers, the new track's number in both packages.
  uint8_t uid[16];
  auto newUid = [&]() {
    req.newUid(uid);
    return Bytes(uid, 16);
  };
  NewIds ids;
  ids.trackM = newUid();
  ids.trackF = newUid();
  ids.seqM = newUid();
  ids.seqF = newUid();
  ids.clipM = newUid();
  ids.clipF = newUid();
  ids.descriptor = newUid();
  ids.generation = newUid();
  ids.nTrackId = plan.nMaxTrackId + 1;
  if (plan.bSingleDescriptor) ids.multiple = newUid();

  const bool bReplace = plan.bHas436m;  // the file carries 436M data already: its elements are replaced
  SourceGrowth growth;
  int result = 0;
  reporter.BeginProgress(1, 100, 191);
  for (int pass = 0; pass < 2 && result == 0; ++pass) {
    MxfSpill spill;
    spill.pFile = pFile;
    spill.bDiscard = pass == 0;
    result = CMxfCopyPass(in, *pReq, ctx, plan, nRate, nMode, startFrame, bReplace, pass == 1, growth, ids, mxf, out,
                          spill, reporter)
                 .Run();
    if (result == 0 && pass == 1 && pFile) {
      spill.Drain(out, 0);
      if (spill.bFailed || std::fflush(pFile) != 0) {
        Fail(reporter, "Error writing output file.\n\n", req.strSource);
        result = kMxfExportWrite;
      }
    }
  }
  reporter.EndProgress();
  if (result != 0) out.clear();
  return result;
}

}  // namespace

int ExportMxfCaptions(IMxfInput& in, const MxfExportRequest& req, std::string& out, IReporter& reporter) {
  return ExportMxfCaptionsInto(in, req, out, nullptr, reporter);
}

int ExportMxfCaptionsToFile(IMxfInput& in, const MxfExportRequest& req, const std::string& strPath,
                            IReporter& reporter) {
  std::FILE* f = std::fopen(strPath.c_str(), "wb");
  if (!f) {
    Fail(reporter, "Error opening output file.\n\n", strPath);
    return kMxfExportWrite;
  }
  std::string buffer;
  int result = ExportMxfCaptionsInto(in, req, buffer, f, reporter);
  if (std::fclose(f) != 0 && result == 0) {
    Fail(reporter, "Error writing output file.\n\n", strPath);
    result = kMxfExportWrite;
  }
  if (result != 0) std::remove(strPath.c_str());
  return result;
}
