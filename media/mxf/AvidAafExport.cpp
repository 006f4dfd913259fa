// The captions-only MXF of the AAF exports (see AvidAafExport.h).
#include "media/mxf/AvidAafExport.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "codec/CCapEncoder.h"
#include "codec/CCdp.h"
#include "document/CTimecode.h"
#include "document/FormatContext.h"
#include "formats/broadcast/CKwvFile.h"
#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfExport.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"

namespace {

// Builds a captions-only MXF from a prototype MXF. ReadTemplate collects the prototype's header
// KLVs, partition packs and footer index settings, and PatchAvidHeaderMetadata rewrites ids,
// times, rates and durations in those header records. WriteAvidCaptionsMxf then wraps one CDP per
// frame, from a KWV file or the caption encoder, into a body work file, while the index entries go
// to a second one. The footer's position is known only after the last frame, so the partition
// packs get their positions late and the output is joined front to back at the end. Metadata must
// be patched before the header's size is measured, since later offsets build on it.
constexpr uint64_t kEntriesPerSegment = 300;
constexpr uint32_t kIndexEntryBytes = 11;  // TemporalOffset, KeyFrameOffset, Flags, StreamOffset
constexpr int kBadKeysAllowed = 1000;

// The path follows the text directly, so a caller's text has to end with its own line breaks.
void Fail(IReporter& reporter, const std::string& text, const std::string& path) {
  const std::string msg = "Error exporting AAF file.\n\n" + text + path;
  // Batch mode too, on standard error: the reason of the run's exit code.
  reporter.Message(msg, ReportIcon::Error);
}

// Byte strings are put together from these pieces: Be(30000, 4) gives 00 00 75 30.
std::string Be(uint64_t v, int n) {
  std::string s;
  WriteBigEndian(v, n, s);
  return s;
}
// The explicit length of 16 matters: a key may hold zero bytes, which would end a C string early.
std::string Ul(const uint8_t* k) { return std::string(reinterpret_cast<const char*>(k), 16); }
std::string ItemHead(uint16_t tag, uint16_t length) { return Be(tag, 2) + Be(length, 2); }

// The template's parts the export keeps.
struct TemplateParts {
  std::vector<KlvRecord> header;  // every KLV of the header partition, its pack first
  uint8_t keys[3][16] = {};       // header, body and footer pack keys
  PartitionPack packs[3];
  // A numerator and a denominator of 4 bytes each. This value and the ones below stand when the
  // prototype's index segment lacks the item or holds it with another length.
  std::string editRate = Be(30000, 4) + Be(1001, 4);
  uint32_t nEditUnitByteCount = 0, nIndexSid = 2, nBodySid = 1;
  uint8_t nSliceCount = 0;
};

// The order counts: ReadTemplate returns kTemplateHeader + slot, so header, body and footer must
// stay adjacent and in this sequence. Zero has to remain the success value, because
// CheckAvidTemplate hands these numbers to its caller.
enum TemplateResult { kTemplateOk, kTemplateScan, kTemplateVerify, kTemplateHeader, kTemplateBody, kTemplateFooter,
                      kTemplateIndex };

// Walks the prototype once, with nPartition as the state: 0 before the header pack, then 1, 2 and
// 3 for header, body and footer. Header KLVs are kept whole, body KLVs are passed over, and footer
// KLVs are counted and searched for the first index segment. The result is a TemplateResult.
int ReadTemplate(IMxfInput& in, TemplateParts& t) {
  CMxfWalker w(in);
  KlvHeader h;
  int nPartition = 0, nFooterKlvs = 0;
  int64_t footerPos = -1;
  bool bIndex = false;
  std::vector<uint8_t> v;
  for (;;) {
    const CMxfWalker::Step s = w.Next(h);
    if (s == CMxfWalker::End) break;
    if (s == CMxfWalker::Error) return kTemplateScan;
    if (s == CMxfWalker::BadKey) {
      // A bad key is stepped over rather than ending the scan, until the walker has counted more
      // than 1000 structure errors.
      if (w.GetStructureErrors() > kBadKeysAllowed) return kTemplateScan;
      continue;
    }
    // Pack kinds 2, 3 and 4 become slots 0, 1 and 2, the index into keys and packs; -1 means the
    // KLV is no partition pack.
    int slot = -1;
    for (int kind = 2; kind <= 4; ++kind)
      if (IsPartitionPackKey(h.key, kind)) slot = kind - 2;
    if (slot == 0 && h.nPos != 0 && nPartition == 0) return kTemplateVerify;
    if (slot >= 0 && slot + 1 > nPartition) {  // a later partition of a kind already met counts with it
      nPartition = slot + 1;
      std::memcpy(t.keys[slot], h.key, 16);
      // The footer, slot 2, fails as 3 + 2 = 5, which is kTemplateFooter.
      if (!ReadValue(in, h, v, 1 << 16) || !ParsePartitionPack(v.data(), v.size(), slot + 1, t.packs[slot]))
        return kTemplateHeader + slot;
      if (slot == 2) footerPos = h.nPos;
    }
    if (nPartition == 0) return kTemplateVerify;  // no header pack at 0
    // nPartition was raised above, so the header pack itself lands here as the first record. The
    // writer relies on this when it starts copying at record 1.
    if (nPartition == 1) {
      if (t.header.size() >= 1000) return kTemplateVerify;
      KlvRecord rec;
      if (!ReadKlvRecord(in, h, rec)) return kTemplateHeader;
      t.header.push_back(std::move(rec));
    } else if (nPartition == 3) {
      // The footer pack counts as well, so the limits of 4 to 10 below include it.
      ++nFooterKlvs;
      if (!bIndex && UlEqual(h.key, MxfKeys::kIndexTableSegment) && h.nPos >= footerPos) {
        if (!ReadValue(in, h, v, 1 << 20)) return kTemplateIndex;
        bIndex = true;
        // Items are taken only at their expected length; another length leaves the default in
        // place.
        ForEachLocalItem(v.data(), v.size(), [&](uint16_t tag, const uint8_t* p, size_t n) {
          if (tag == 0x3F0B && n == 8) t.editRate.assign(reinterpret_cast<const char*>(p), 8);
          if (tag == 0x3F05 && n == 4) t.nEditUnitByteCount = static_cast<uint32_t>(ReadBigEndian(p, 4));
          if (tag == 0x3F06 && n == 4) t.nIndexSid = static_cast<uint32_t>(ReadBigEndian(p, 4));
          if (tag == 0x3F07 && n == 4) t.nBodySid = static_cast<uint32_t>(ReadBigEndian(p, 4));
          if (tag == 0x3F08 && n == 1) t.nSliceCount = p[0];
        });
      }
    }
  }
  // The header must hold 100 to 1000 KLVs, its pack included.
  if (nPartition < 3 || t.header.size() < 100 || nFooterKlvs < 4 || nFooterKlvs > 10) return kTemplateVerify;
  static const uint8_t kHeaderKeyBytes[7] = {0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
  // Compares key bytes 6 to 12 only, leaving out the bytes after them, where the kind of partition
  // and its status are told apart.
  if (std::memcmp(t.keys[0] + 6, kHeaderKeyBytes, 7) != 0) return kTemplateVerify;
  return bIndex ? kTemplateOk : kTemplateIndex;
}

// A partition pack with a 9-byte length.
std::string PackBytes(const uint8_t* key, const PartitionPack& p) {
  // Every field has a fixed width: 88 bytes plus 16 for each label, behind a 16-byte key and a
  // 9-byte length. The size therefore depends only on the number of labels, and the writer can
  // measure a pack before its positions are filled in.
  std::string v = Be(p.nMajor, 2) + Be(p.nMinor, 2) + Be(p.nKag, 4) + Be(p.nThisPartition, 8) +
                  Be(p.nPreviousPartition, 8) + Be(p.nFooterPartition, 8) + Be(p.nHeaderByteCount, 8) +
                  Be(p.nIndexByteCount, 8) + Be(p.nIndexSid, 4) + Be(p.nBodyOffset, 8) + Be(p.nBodySid, 4) +
                  std::string(reinterpret_cast<const char*>(p.operationalPattern), 16) + Be(p.labels.size(), 4) +
                  Be(16, 4);
  for (const auto& l : p.labels) v.append(reinterpret_cast<const char*>(l.data()), 16);
  std::string out = Ul(key);
  WriteBerLength9(v.size(), out);
  return out + v;
}

// nPos is the absolute file position at which the fill begins; an offset within a work file would
// align to the wrong place.
std::string FillBytes(uint32_t nKag, int64_t nPos) {
  std::string s;
  WriteFillItem(nKag, nPos, s);
  return s;
}

// The 32-byte item (tag, length 32) of the n-th set of the class, counted from 0 in file order.
bool SetNthSetItem(std::vector<KlvRecord>& recs, int nClass, uint16_t tag, const uint8_t* value, int n) {
  for (KlvRecord& rec : recs) {
    // The count goes down only on sets of the wanted class, because the class test comes first.
    // With n = 2 the first two matches are passed over and the third is patched.
    if (LocalSetClass(rec.key) != nClass || n-- != 0) continue;
    LocalSetIndex index;
    if (!IndexLocalSet(rec, index)) return false;
    const int i = FindLocalItem(rec, index, tag, true, 32);
    if (i < 0) return false;
    std::memcpy(rec.value.data() + index.value[i], value, 32);
    return true;
  }
  return false;
}

// Overwrites in place and only at equal length, so the offsets in the index stay valid for further
// calls on the same record. A missing item is left out silently.
void SetItem(KlvRecord& rec, const LocalSetIndex& index, uint16_t tag, uint16_t length, const std::string& value) {
  const int i = FindLocalItem(rec, index, tag, true, length);
  if (i >= 0 && value.size() == length) std::memcpy(rec.value.data() + index.value[i], value.data(), length);
}

// Replaces a UTF-16 item's text (at most 260 units, high byte first, a zero unit after it).
void ReplaceUtf16Item(KlvRecord& rec, const LocalSetIndex& index, int i, const std::string& text) {
  std::string units;
  for (size_t k = 0; k < text.size() && k < 260; ++k) units += Be(static_cast<uint8_t>(text[k]), 2);
  units += Be(0, 2);
  std::vector<uint8_t> v(rec.value.begin(), rec.value.begin() + static_cast<long>(index.header[i]));
  const std::string head = ItemHead(static_cast<uint16_t>(ReadBigEndian(rec.value.data() + index.header[i], 2)),
                                    static_cast<uint16_t>(units.size()));
  v.insert(v.end(), head.begin(), head.end());
  v.insert(v.end(), units.begin(), units.end());
  v.insert(v.end(), rec.value.begin() + static_cast<long>(index.value[i] + index.length[i]), rec.value.end());
  rec.value = std::move(v);
  // The record's own length has to follow the new value size.
  rec.nLength = rec.value.size();
  rec.bAllZero = false;
}

bool IsDurationSet(const KlvRecord& rec) {
  const int c = LocalSetClass(rec.key);
  return c == 0x0F || c == 0x11 || c == 0x3B || c == 0x5C;
}

struct HeaderPatch {
  uint8_t ids[3][32];
  std::string timestamp;  // 8 bytes
  std::string editRate;   // 8 bytes
  uint64_t nFrames = 0;
  uint64_t nStartTimecode = 0;
  uint8_t nBase = 30;
  bool bDropFrame = true;
  std::string strPackageName;
};

// Works in two passes: the ids go to sets picked by their place in file order, then every local
// set gets the times, rates and durations that belong to its class. A set or item the prototype
// lacks is skipped, and the other changes are still made.
void PatchAvidHeaderMetadata(std::vector<KlvRecord>& recs, const HeaderPatch& p) {
  // Each id is written at every place that refers to it, so the references still match. The first
  // id joins a 0x2F set to the first 0x36 set. The second links the first 0x37 set with the 0x2F
  // and 0x23 sets and the third 0x11 set. The last links the second 0x37 set with the first 0x11
  // set.
  SetNthSetItem(recs, 0x2F, 0xFFFF, p.ids[0], 0);
  SetNthSetItem(recs, 0x36, 0x4401, p.ids[0], 0);
  SetNthSetItem(recs, 0x2F, 0xFFFE, p.ids[1], 0);
  SetNthSetItem(recs, 0x23, 0x2701, p.ids[1], 0);
  SetNthSetItem(recs, 0x37, 0x4401, p.ids[1], 0);
  SetNthSetItem(recs, 0x11, 0x1101, p.ids[1], 2);
  SetNthSetItem(recs, 0x11, 0x1101, p.ids[2], 0);
  SetNthSetItem(recs, 0x37, 0x4401, p.ids[2], 1);
  const std::string frames = Be(p.nFrames, 8);
  for (KlvRecord& rec : recs) {
    LocalSetIndex index;
    const int c = LocalSetClass(rec.key);
    // Records that are no local sets, such as the partition pack or fills, have no items to patch.
    if (c < 0 || !IndexLocalSet(rec, index)) continue;
    if (c == 0x14) {
      SetItem(rec, index, 0x1503, 1, Be(p.bDropFrame ? 1 : 0, 1));
      SetItem(rec, index, 0x1502, 2, Be(p.nBase, 2));
      SetItem(rec, index, 0x1501, 8, Be(p.nStartTimecode, 8));
      SetItem(rec, index, 0x0202, 8, frames);
    }
    if (c == 0x36 || c == 0x37) {
      SetItem(rec, index, 0x4404, 8, p.timestamp);
      SetItem(rec, index, 0x4405, 8, p.timestamp);
    }
    if (c == 0x2F) SetItem(rec, index, 0x3B02, 8, p.timestamp);
    if (c == 0x30) SetItem(rec, index, 0x3C06, 8, p.timestamp);
    if (IsDurationSet(rec)) {
      SetItem(rec, index, 0x4B01, 8, p.editRate);
      SetItem(rec, index, 0x3001, 8, p.editRate);
      SetItem(rec, index, 0x0202, 8, frames);
      SetItem(rec, index, 0x3002, 8, frames);
      SetItem(rec, index, 0x1201, 8, Be(0, 8));
    }
    if (c == 0x36) {
      const int i = FindLocalItem(rec, index, 0x4402);
      // Has to be the last change to this record, since the item may change length and the index
      // is not rebuilt.
      if (i >= 0) ReplaceUtf16Item(rec, index, i, p.strPackageName);
    }
  }
}

// A work file written front to back, every failure remembered.
class CWorkFile {
public:
  ~CWorkFile() { Close(); }
  bool Create(const std::string& path) {
    m_path = path;
    // Opened for reading too, because Append reads the file back.
    m_pFile = std::fopen(path.c_str(), "w+b");
    return m_pFile != nullptr;
  }
  void Write(const std::string& s) {
    // A short write is only remembered, so the frame loop can run on and the result is checked
    // once at the end. The size counts the bytes asked for, which keeps the computed positions
    // consistent.
    if (m_pFile && !s.empty() && std::fwrite(s.data(), 1, s.size(), m_pFile) != s.size()) m_bFailed = true;
    m_nSize += s.size();
  }
  // Appends the whole of another work file.
  void Append(CWorkFile& from) {
    // The flush brings out buffered bytes, and the seek is also what C streams require between
    // writing and reading.
    if (!m_pFile || !from.m_pFile || std::fflush(from.m_pFile) != 0 || std::fseek(from.m_pFile, 0, SEEK_SET) != 0) {
      m_bFailed = true;
      return;
    }
    std::vector<char> buffer(1 << 20);
    uint64_t left = from.m_nSize;
    while (left > 0) {
      const size_t n = std::fread(buffer.data(), 1, std::min<uint64_t>(left, buffer.size()), from.m_pFile);
      // Reaching the end while bytes are still owed means the file is shorter than its counted
      // size.
      if (n == 0) {
        m_bFailed = true;
        return;
      }
      if (std::fwrite(buffer.data(), 1, n, m_pFile) != n) m_bFailed = true;
      left -= n;
      m_nSize += n;
    }
  }
  bool Close() {
    // Buffered data may reach the disk only here, so a failed fclose counts as a write failure.
    // Further calls do nothing but repeat the outcome.
    if (m_pFile && std::fclose(m_pFile) != 0) m_bFailed = true;
    m_pFile = nullptr;
    return !m_bFailed;
  }
  void Remove() {
    Close();
    if (!m_path.empty()) std::remove(m_path.c_str());
  }
  uint64_t Size() const { return m_nSize; }
  bool Failed() const { return m_bFailed; }

private:
  std::string m_path;
  std::FILE* m_pFile = nullptr;
  uint64_t m_nSize = 0;
  bool m_bFailed = false;
};

// Makes one element holding the CDP packet and any AFD packets. Both kinds use the same layout:
// line, wrapping, coding, payload size, padded size, an element size of 1, then the payload.
std::string AncElement(const CCdp& cdp, uint8_t nWrapping, const CMxfFile& afd) {
  const std::string payload = BuildCdpAncPacket(cdp.m_data, cdp.m_nLength);
  // Payloads are padded with zeros to a multiple of 4: 70 bytes become 72, while the payload size
  // field still says 70.
  const size_t padded = (payload.size() + 3) / 4 * 4;
  std::vector<Smpte436Packet> afdPackets;
  afd.AddAfdPackets(afdPackets, nWrapping);
  std::string value = Be(1 + afdPackets.size(), 2) + Be(9, 2) + Be(nWrapping, 1) + Be(4, 1) + Be(payload.size(), 2) +
                      Be(padded, 4) + Be(1, 4) + payload + std::string(padded - payload.size(), '\0');
  for (const Smpte436Packet& p : afdPackets) {
    const size_t n = (p.payload.size() + 3) / 4 * 4;
    value += Be(p.nLine, 2) + Be(p.nWrapping, 1) + Be(p.nCoding, 1) + Be(p.payload.size(), 2) + Be(n, 4) + Be(1, 4) +
             std::string(p.payload.begin(), p.payload.end()) + std::string(n - p.payload.size(), '\0');
  }
  std::string out = Ul(MxfKeys::kAncElement);
  WriteBerLength4(static_cast<uint32_t>(value.size()), out);
  return out + value;
}

// Writes the segment up to its entry array but not the entries: the caller must add exactly nCount
// entries of 11 bytes, or the lengths given here are wrong.
std::string IndexSegmentHead(const TemplateParts& t, uint64_t nFirst, uint64_t nCount, const uint8_t* uid) {
  std::string s = Ul(MxfKeys::kIndexTableSegment);
  // The 97 is everything but the entries: 20 for the uid item, 36 for three 8-byte items, 24 for
  // three 4-byte items, 5 for the slice count and 12 for the array's head, count and entry size. A
  // full segment of 300 entries has length 3397.
  WriteBerLength9(nCount * kIndexEntryBytes + 97, s);
  s += ItemHead(0x3C0A, 16) + std::string(reinterpret_cast<const char*>(uid), 16);
  s += ItemHead(0x3F0B, 8) + t.editRate + ItemHead(0x3F0C, 8) + Be(nFirst, 8) + ItemHead(0x3F0D, 8) + Be(nCount, 8);
  s += ItemHead(0x3F05, 4) + Be(t.nEditUnitByteCount, 4) + ItemHead(0x3F06, 4) + Be(t.nIndexSid, 4) +
       ItemHead(0x3F07, 4) + Be(t.nBodySid, 4) + ItemHead(0x3F08, 1) + Be(t.nSliceCount, 1);
  // The item length has 16 bits, which limits a segment to 5957 entries; 300 entries give 3308.
  s += ItemHead(0x3F0A, static_cast<uint16_t>(nCount * kIndexEntryBytes + 8)) + Be(nCount, 4) +
       Be(kIndexEntryBytes, 4);
  return s;
}

// Eight bytes in the local time zone: a 2-byte year, then month, day, hour, minute, second and a
// last byte of zero.
std::string Timestamp(int64_t nNow) {
  const std::time_t t = static_cast<std::time_t>(nNow);
  std::tm tm{};
  localtime_r(&t, &tm);
  return Be(tm.tm_year + 1900, 2) + Be(tm.tm_mon + 1, 1) + Be(tm.tm_mday, 1) + Be(tm.tm_hour, 1) +
         Be(tm.tm_min, 1) + Be(tm.tm_sec, 1) + Be(0, 1);
}

}  // namespace

// Returned by reference, so a caller can also set the counter. It is shared by the whole process
// and wraps after 255.
uint8_t& AvidUmidCounter() {
  static uint8_t n = 0;
  return n;
}

void MakePackageUmids(int64_t nNowSeconds, int64_t nUptimeSeconds, uint8_t ids[3][32]) {
  static const uint8_t kHead[16] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                    0x01, 0x01, 0x0F, 0x00, 0x13, 0x00, 0x00, 0x00};
  static const uint8_t kTail[8] = {0x06, 0x0E, 0x2B, 0x34, 0x7F, 0x7F, 0x2A, 0x80};
  const uint64_t fileSeconds = static_cast<uint64_t>(nNowSeconds) + 11644473600ull;  // since 1601
  uint8_t& counter = AvidUmidCounter();
  // Each id is a 16-byte head, 4 bytes of time, 0xCC, 2 bytes of uptime, the counter and an 8-byte
  // tail. The counter is what tells apart the three ids of one call: from 254 they get 254, 255
  // and 0, and the next call starts at 1.
  for (int i = 0; i < 3; ++i) {
    std::memcpy(ids[i], kHead, 16);
    PutBigEndian(fileSeconds & 0xFFFFFFFFu, 4, ids[i] + 16);
    ids[i][20] = 0xCC;
    PutBigEndian(static_cast<uint64_t>(nUptimeSeconds) & 0xFFFF, 2, ids[i] + 21);
    ids[i][23] = static_cast<uint8_t>(counter + i);
    std::memcpy(ids[i] + 24, kTail, 8);
  }
  counter = static_cast<uint8_t>(counter + 3);
}

bool EditRateOfFrameRate(int nRate, uint32_t& nNum, uint32_t& nDen) {
  static const uint32_t kRates[8][2] = {{30000, 1000}, {30000, 1001}, {25000, 1000}, {24000, 1000},
                                        {24000, 1001}, {50000, 1000}, {60000, 1001}, {60000, 1000}};
  // An unknown rate leaves the outputs untouched, so a caller can preset its own default.
  if (nRate < 0 || nRate > 7) return false;
  nNum = kRates[nRate][0];
  nDen = kRates[nRate][1];
  return true;
}

bool HasAafExtension(const std::string& strPath) {
  const size_t slash = strPath.find_last_of('/');
  const size_t dot = strPath.find_last_of('.');
  // A dot before the last slash belongs to a folder name: "a.aaf/clip" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = strPath.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".aaf";
}

bool RunAafGenerator(const std::string& strTool, const std::string& strMxf, const std::string& strAaf) {
  const ChildProcessResult r =
      CChildProcess::Run({strTool, strMxf, strAaf}, CChildProcess::EnvironmentWith({}), 0);
  // Tells only whether the tool was started; its exit code is not part of the answer.
  return r.bStarted;
}

// A trial run in memory: reads the prototype and patches its header with filler values, writing
// nothing. Returns 0 or the TemplateResult of the reading step.
int CheckAvidTemplate(IMxfInput& tmpl) {
  TemplateParts t;
  const int result = ReadTemplate(tmpl, t);
  if (result != kTemplateOk) return result;
  HeaderPatch patch;
  std::memset(patch.ids, 0x11, sizeof patch.ids);
  patch.timestamp = Timestamp(0);
  patch.editRate = t.editRate;
  patch.strPackageName = "package.mxf";
  PatchAvidHeaderMetadata(t.header, patch);
  return 0;
}

int WriteAvidCaptionsMxf(IMxfInput& tmpl, const std::string& strTemplatePath, const AvidMxfRequest& req,
                         const std::string& strMxfPath, IReporter& reporter) {
  // The range, the mode and the rate: a KWV file's own first and last CDP, mode and rate.
  int nMode = req.nDocMode, nRate = req.nFrameRate;
  std::string strStart = req.strStart, strEnd = req.strEnd;
  const bool bKwv = !req.strKwvPath.empty();
  CKwvFile kwv;
  CCdp cdp;
  if (bKwv) {
    if (kwv.OpenAndScanFile(req.strKwvPath) != 0) {
      Fail(reporter, "Error opening input KWV file.\n\n", req.strKwvPath);
      return 203;
    }
    if (kwv.TimeCodeMode() >= 0) nMode = kwv.TimeCodeMode();
    if (kwv.VideoFrameRate() >= 0) nRate = kwv.VideoFrameRate();
    bool bFirst = true;
    // Reads the whole file once just to learn its first and last time codes. A file without CDPs
    // leaves the requested range in place.
    while (kwv.GetNextCdp(cdp) == 0) {
      if (bFirst && nRate == 3 && cdp.m_nLength > 3 && (cdp.m_data[3] >> 4) == 1) nRate = 4;  // 23.976 packets
      if (bFirst) strStart = cdp.m_strTimecode;
      bFirst = false;
      strEnd = cdp.m_strTimecode;
    }
    kwv.CloseFile();
    // Opened again so that the frame loop starts at the first CDP.
    if (kwv.OpenAndScanFile(req.strKwvPath) != 0) {
      Fail(reporter, "Error opening input KWV file.\n\n", req.strKwvPath);
      return 203;
    }
  }
  TemplateParts t;
  switch (ReadTemplate(tmpl, t)) {
    case kTemplateOk: break;
    case kTemplateScan: Fail(reporter, "Error scanning the prototype MXF file.\n\n", strTemplatePath); return 200;
    case kTemplateVerify: Fail(reporter, "Error verifying the prototype MXF file.\n\n", strTemplatePath); return 200;
    case kTemplateHeader: Fail(reporter, "Error reading the prototype MXF file header.\n\n", strTemplatePath); return 200;
    case kTemplateBody: Fail(reporter, "Error reading the prototype MXF file body.\n\n", strTemplatePath); return 200;
    case kTemplateFooter: Fail(reporter, "Error reading the prototype MXF file footer.\n\n", strTemplatePath); return 200;
    default: Fail(reporter, "Error reading the prototype MXF file index table.\n\n", strTemplatePath); return 200;
  }
  int64_t s = CTimecode(strStart, nMode).GetFrames(), e = CTimecode(strEnd, nMode).GetFrames();
  if (strStart.empty() || strEnd.empty() || e <= s) {
    Fail(reporter, "Start time code = end time code (no frames to export).\n\n", "");
    return 200;
  }
  CCapEncoder encoder;
  // Must come before the doubling below: the encoder gets its start in time-code frames. A rate
  // outside 0 to 7 becomes 1, which agrees with the 30000/1001 preset for the edit rate.
  encoder.Configure(nRate < 0 || nRate > 7 ? 1 : nRate, nMode, static_cast<uint32_t>(s), req.pSettings, true);
  const bool bDouble = nRate >= 5 && nRate <= 7;
  if (bDouble) {
    // At 50 and 60 frames per second one time-code frame covers two video frames, so a range of
    // 100 to 110 becomes 200 to 220 and yields 20 frames.
    s *= 2;
    e *= 2;
  }
  HeaderPatch patch;
  patch.bDropFrame = !(nMode == 0 || nMode == 2 || nMode == 3);
  patch.nBase = static_cast<uint8_t>(nMode == 2 ? (bDouble ? 50 : 25) : nMode == 3 ? 24 : (bDouble ? 60 : 30));
  patch.nFrames = static_cast<uint64_t>(e - s);
  patch.nStartTimecode = static_cast<uint64_t>(s);
  uint32_t num = 30000, den = 1001;
  EditRateOfFrameRate(nRate, num, den);
  patch.editRate = Be(num, 4) + Be(den, 4);
  patch.timestamp = Timestamp(req.nNowSeconds);
  patch.strPackageName = req.strPackageName;
  MakePackageUmids(req.nNowSeconds, req.nUptimeSeconds, patch.ids);
  PatchAvidHeaderMetadata(t.header, patch);

  // The header: its pack, every header KLV but the fill that ended it (a fill to the KAG replaces it).
  PartitionPack& hp = t.packs[0];
  PartitionPack& bp = t.packs[1];
  PartitionPack& fp = t.packs[2];
  const size_t nHeaderPackBytes = PackBytes(t.keys[0], hp).size();
  std::string meta;
  int64_t primerPos = -1;
  const KlvRecord& last = t.header.back();
  const bool bDropLast = UlEqual(last.key, MxfKeys::kFillV1) || UlEqual(last.key, MxfKeys::kFillV2);
  // Starts at 1 because the pack is written separately, once its positions are known.
  for (size_t i = 1; i < t.header.size() - (bDropLast ? 1 : 0); ++i) {
    if (UlEqual(t.header[i].key, MxfKeys::kPrimerPack) && primerPos < 0)
      primerPos = static_cast<int64_t>(nHeaderPackBytes + meta.size());
    WriteKlvRecord(t.header[i], 9, meta);
  }
  // Aligned by absolute position, hence the pack's size is added to what has been gathered so far.
  meta += FillBytes(hp.nKag, static_cast<int64_t>(nHeaderPackBytes + meta.size()));
  const uint64_t bodyPos = nHeaderPackBytes + meta.size();
  const uint64_t nBodyPackBytes = PackBytes(t.keys[1], bp).size();
  const std::string bodyFill = FillBytes(bp.nKag, static_cast<int64_t>(bodyPos + nBodyPackBytes));
  const uint64_t essencePos = bodyPos + nBodyPackBytes + bodyFill.size();

  // The body and the index segments, frame by frame, into work files.
  CWorkFile body, index, out;
  const std::string bodyPath = strMxfPath + ".body", indexPath = strMxfPath + ".index";
  auto removeWork = [&]() {
    body.Remove();
    index.Remove();
  };
  if (!body.Create(bodyPath)) {
    Fail(reporter, "Error opening temporary MXF file.\n\n", bodyPath);
    return 200;
  }
  if (!index.Create(indexPath)) {
    removeWork();
    Fail(reporter, "Error opening temporary index table file.\n\n", indexPath);
    return 200;
  }
  // Mode 0 is the interlaced output; the same value goes to the CDP packet and the AFD packets.
  const uint8_t nWrapping = req.nAafMode == 0 ? 1 : 4;
  // AFD on every frame when asked for: the chosen code, line and (interlaced output only) both fields.
  CMxfFile afd;
  if (req.chooseAfd) {
    AfdChoice choice;
    req.chooseAfd(choice);
    afd.m_bInsertAfd = choice.bInsert;
    afd.m_afd[0] = choice.nByte;
    afd.m_bAfdLine11 = choice.bLine11;
    afd.m_bAfdSecondField = choice.bBothFields && req.nAafMode == 0;
  }
  const uint64_t nFrames = patch.nFrames;
  bool bKwvLeft = bKwv;
  std::string entries;
  for (uint64_t f = 0; f < nFrames; ++f) {
    if (f % kEntriesPerSegment == 0) {
      // The finished segment's entries must go out before the next head. With 700 frames, heads
      // are written at frames 0, 300 and 600 for 300, 300 and 100 entries.
      index.Write(entries);
      entries.clear();
      uint8_t uid[16];
      req.newUid(uid);
      index.Write(IndexSegmentHead(t, f, std::min(kEntriesPerSegment, nFrames - f), uid));
    }
    // Taken before the element is written, so body.Size() is the frame's start within the essence.
    // The length of 3 keeps the zero bytes, which would otherwise end the string.
    entries += std::string("\x00\x00\x80", 3) + Be(body.Size(), 8);
    if (bKwvLeft && kwv.GetNextCdp(cdp) != 0) bKwvLeft = false;
    // After a KWV file's last CDP the frames carry the encoder's CDP without caption data.
    if (!bKwvLeft) encoder.EncodeFrame(cdp, bKwv ? nullptr : req.pCache);
    std::string element = AncElement(cdp, nWrapping, afd);
    // The fill is part of body.Size() from here on, so the next entry points at the aligned start
    // of its element.
    element += FillBytes(bp.nKag, static_cast<int64_t>(essencePos + body.Size() + element.size()));
    body.Write(element);
  }
  // The last segment's entries are still in memory, as the loop writes entries only when a new
  // segment begins.
  index.Write(entries);
  if (bKwv) kwv.CloseFile();

  // Positions, then the file front to back.
  const uint64_t footerPos = essencePos + body.Size();
  const uint64_t nFooterPackBytes = PackBytes(t.keys[2], fp).size();
  const std::string footerFill = FillBytes(fp.nKag, static_cast<int64_t>(footerPos + nFooterPackBytes));
  const uint64_t indexPos = footerPos + nFooterPackBytes + footerFill.size();
  const std::string indexFill = FillBytes(fp.nKag, static_cast<int64_t>(indexPos + index.Size()));
  const uint64_t ripPos = indexPos + index.Size() + indexFill.size();
  hp.nThisPartition = 0;
  hp.nPreviousPartition = 0;
  hp.nFooterPartition = footerPos;
  // Counted from the primer pack through the closing fill, so anything between the header pack and
  // the primer is left out. Without a primer, all that follows the pack counts.
  hp.nHeaderByteCount = primerPos >= 0 ? bodyPos - static_cast<uint64_t>(primerPos) : meta.size();
  hp.nIndexByteCount = 0;
  bp.nThisPartition = bodyPos;
  bp.nPreviousPartition = 0;
  bp.nFooterPartition = footerPos;
  bp.nHeaderByteCount = bp.nIndexByteCount = bp.nBodyOffset = 0;
  fp.nThisPartition = footerPos;
  fp.nPreviousPartition = bodyPos;
  fp.nFooterPartition = footerPos;
  fp.nHeaderByteCount = 0;
  // Includes the fill after the last segment.
  fp.nIndexByteCount = ripPos - indexPos;
  std::string rip;
  for (const PartitionPack* p : {&hp, &bp, &fp}) rip += Be(p->nBodySid, 4) + Be(p->nThisPartition, 8);
  // The last field is the pack's whole size, its own 4 bytes included: 16 + 4 + 36 + 4 = 60 for
  // three partitions.
  rip += Be(16 + 4 + rip.size() + 4, 4);
  std::string ripKlv = Ul(MxfKeys::kRandomIndexPack);
  WriteBerLength4(static_cast<uint32_t>(rip.size()), ripKlv);
  ripKlv += rip;

  // Created only now, so an earlier failure leaves an existing file at this path as it was.
  if (!out.Create(strMxfPath)) {
    removeWork();
    Fail(reporter, "Error opening output MXF file.\n\n", strMxfPath);
    return 200;
  }
  // The packs are rendered again with their final positions and take the same room as when they
  // were measured.
  out.Write(PackBytes(t.keys[0], hp) + meta + PackBytes(t.keys[1], bp) + bodyFill);
  out.Append(body);
  out.Write(PackBytes(t.keys[2], fp) + footerFill);
  out.Append(index);
  out.Write(indexFill + ripKlv);
  // Comparing the size with the computed end also catches a mismatch between the positions stored
  // in the packs and the bytes written.
  const bool bWritten = !body.Failed() && !index.Failed() && out.Close() && out.Size() == ripPos + ripKlv.size();
  removeWork();
  if (!bWritten) {
    std::remove(strMxfPath.c_str());
    Fail(reporter, "Error writing the output MXF file body.\n\n", strMxfPath);
    return 200;
  }
  return 0;
}
