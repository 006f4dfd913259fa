// Caption user data into and out of MPEG-2 video: the insertion plan, the copy with PES lengths rewritten and
// the reading of the captions per picture (see CMpegFile.h).
#include <algorithm>
#include <cstring>
#include <new>

#include "codec/CCapDecoder.h"
#include "codec/CCapEncoder.h"
#include "document/CCaptionCache.h"
#include "document/CTimecode.h"
#include "media/mpeg/CMpegFile.h"
#include "platform/ByteIO.h"
#include "platform/Parity.h"
#include "platform/Reporter.h"

namespace {

bool IsBatch(const IReporter* r) { return !r || r->IsBatchMode(); }

int TicksPerTimeCodeFrame(int nMode) { return nMode == 3 ? 10 : 8; }

// The picture taken at step w: by display index (targets 1, 2, 4) or in coded order (3); -1 when none.
int PictureAt(const GopAnalysis& g, int w, int nTarget) {
  if (nTarget == MpegTarget_CCubeLinear) return w < g.nPictures ? w : -1;
  for (int i = 0; i < g.nPictures; ++i)
    if (g.pictures[static_cast<size_t>(i)].nDisplayIndex == w) return i;
  return -1;
}

void SetPicture(PictureTiming& t, const GopPicture& pic) {
  t.nPictureStructure = pic.nPictureStructure == 0xFF ? 3 : pic.nPictureStructure;
  t.nTopFieldFirst = pic.nTopFieldFirst;
  t.nRepeatFirstField = pic.nRepeatFirstField;
  t.nProgressiveFrame = pic.nProgressiveFrame;
}

// Sequence facts that the timing follows: frame_rate_code and progressive_sequence.
void TrackSequence(const MpegStreamIndex& index, int r, PictureTiming& t, std::vector<uint8_t>& bytes) {
  const MpegStartCodeRecord& c = index.codes[static_cast<size_t>(r)];
  if (c.nStartCode == 0xB3) {
    if (CMpegFile::ReadRecordBytes(index, r, bytes, 16) && bytes.size() >= 8) t.nFrameRateCode = bytes[7] & 0x0F;
  } else if (c.nStartCode == 0xB5 && c.nExtensionId == 1) {
    if (CMpegFile::ReadRecordBytes(index, r, bytes, 16) && bytes.size() >= 6)
      t.nProgressiveSequence = (bytes[5] >> 3) & 1;
  }
}

void PushBytes(std::vector<uint8_t>& v, std::initializer_list<uint8_t> b) { v.insert(v.end(), b); }

}  // namespace

// --- planning ------------------------------------------------------------------------------------------------

namespace {

void PlanGopBody(MpegStreamIndex& index, CCapEncoder& encoder, PictureTiming& timing, int nTarget, int tpf,
                 uint64_t& ticks, int& field, std::vector<uint8_t>& bytes, std::vector<CaptionEntry>& entries,
                 const CCaptionCache& cache) {
  using F = CMpegFile;
  const GopAnalysis& g = index.gop;

  if (nTarget == MpegTarget_Dvd) {
    entries.clear();
    UserDataInsertion entry;
    entry.nRecord = g.nGopInsertion;
    if (g.nGopUserData >= 0) {
      F::ReadRecordBytes(index, g.nGopUserData, bytes);
      F::GetDvdCaptionPairs(bytes.data(), bytes.size(), entries);
      entry.nRemove = static_cast<uint32_t>(F::GetRecordTotalLength(index, g.nGopUserData));
    }
    // A field-1 and a field-2 entry for every picture of the GOP, up to the 31 the record's count can hold.
    const int n = std::min(31, g.nPictures);
    const bool bField2First = !entries.empty() && EntryByte(entries[0], 0) == 1;
    std::vector<uint8_t>& out = entry.bytes;
    PushBytes(out, {0, 0, 1, 0xB2, 'C', 'C', 0x01, 0xF8});
    const bool bSetBit7 = entries.empty() || EntryByte(entries[0], 0) == 0;
    out.push_back(static_cast<uint8_t>(2 * n | (bSetBit7 ? 0x80 : 0)));
    size_t next = 0;
    // The frame of each pair follows the picture clock of the GOP in display order; pictures after the
    // 31st carry nothing, and what the cache holds for them waits for the next GOP.
    for (int w = 0; w < g.nPictures; ++w) {
      const int shown = PictureAt(g, w, nTarget);
      const uint32_t frame = static_cast<uint32_t>(ticks / static_cast<uint64_t>(tpf));
      if (shown >= 0) {
        SetPicture(timing, g.pictures[static_cast<size_t>(shown)]);
        F::UpdatePictureTiming(timing);
      }
      ticks += static_cast<uint64_t>(timing.nTicks);
      if (w >= n) continue;
      uint8_t pair[2][2] = {};
      for (int k = 0; k < 2; ++k) {
        const int want = bField2First ? 1 - k : k;
        if (next < entries.size() && EntryByte(entries[next], 0) == want) {
          pair[want][0] = EntryByte(entries[next], 2);
          pair[want][1] = EntryByte(entries[next], 3);
          ++next;
        }
      }
      for (int f = 0; f < 2; ++f) {
        uint8_t b1 = pair[f][0] & 0x7F, b2 = pair[f][1] & 0x7F;
        encoder.MergePair(frame, f, &b1, &b2, cache);
        PushBytes(out, {static_cast<uint8_t>(f == 0 ? 0xFF : 0xFE), OddParity(b1), OddParity(b2)});
      }
    }
    index.insertions.push_back(std::move(entry));
    for (const GopPicture& pic : g.pictures) {
      if (pic.nUserData1 < 0 || pic.nUserData1 == g.nGopUserData) continue;
      UserDataInsertion remove;
      remove.nRecord = pic.nUserData1;
      remove.nRemove = static_cast<uint32_t>(F::GetRecordTotalLength(index, pic.nUserData1));
      index.insertions.push_back(std::move(remove));
    }
    return;
  }

  // ATSC and C-Cube: one packet per picture.
  if (g.nGopUserData >= 0) {
    UserDataInsertion remove;
    remove.nRecord = g.nGopUserData;
    remove.nRemove = static_cast<uint32_t>(F::GetRecordTotalLength(index, g.nGopUserData));
    index.insertions.push_back(std::move(remove));
  }
  const size_t base = index.insertions.size();
  index.insertions.resize(base + static_cast<size_t>(g.nPictures));
  for (int w = 0; w < g.nPictures; ++w) {
    const int i = PictureAt(g, w, nTarget);
    if (i < 0) continue;
    const GopPicture& pic = g.pictures[static_cast<size_t>(i)];
    int32_t ud = pic.nUserData1, at = pic.nInsertion;
    uint8_t kind = pic.nKind1;
    const bool bAtsc = nTarget <= MpegTarget_AtscHd;
    if (bAtsc && pic.nUserData2 >= 0 && pic.nKind1 != UserData_Atsc) {
      ud = pic.nUserData2;
      at = pic.nInsertion2;
      kind = pic.nKind2;
    }
    if (at < 0) continue;
    SetPicture(timing, pic);
    F::UpdatePictureTiming(timing);
    entries.clear();
    uint32_t remove = 0;
    const bool bOwnKind = bAtsc ? kind == UserData_Atsc : (kind == UserData_CCube || kind == UserData_CCubeZero);
    if (ud >= 0 && at == ud) {
      remove = static_cast<uint32_t>(F::GetRecordTotalLength(index, ud));
      if (bOwnKind) {
        F::ReadRecordBytes(index, ud, bytes);
        F::GetUserDataPairs(bytes.data(), bytes.size(), nTarget, entries);
      }
    }
    const uint32_t f = static_cast<uint32_t>(ticks / static_cast<uint64_t>(tpf));
    std::vector<uint8_t> out;
    if (bAtsc) {
      for (CaptionEntry e : entries) {
        if (IsDtvccEntry(e)) encoder.AddDtvccData(EntryByte(e, 1), EntryByte(e, 2), EntryByte(e, 3));
        else encoder.QueuePair(EntryByte(e, 0), EntryByte(e, 2) & 0x7F, EntryByte(e, 3) & 0x7F, &cache);
      }
      // The captions of every caption frame the picture's display time reaches go with it, as a picture of the
      // user-data splice takes its share of each frame it spans: a picture of three fields that begins half way
      // into a frame carries the start of the next one too.
      const uint64_t reach = (ticks + static_cast<uint64_t>(std::max(timing.nTicks, 1)) - 1) / static_cast<uint64_t>(tpf);
      encoder.QueueCachedData(static_cast<uint32_t>(reach), cache);
      const int cc = timing.nCcCount;
      const int pairs = std::min(timing.nPairs, cc);
      PushBytes(out, {0, 0, 1, 0xB2, 'G', 'A', '9', '4', 0x03, static_cast<uint8_t>(cc | 0xC0), 0xFF});
      if (timing.nFirstField == 1) field = 1;
      else if (timing.nFirstField == 2) field = 2;
      uint8_t later[3 * 31];  // the field-2 pairs, written after the field-1 ones
      size_t nLater = 0;
      for (int k = 0; k < pairs; ++k) {
        uint8_t b1 = 0, b2 = 0;
        encoder.GetNextPair(field - 1, &b1, &b2);
        b1 = OddParity(b1);
        b2 = OddParity(b2);
        // Every pair is labelled with its field, so their order inside the picture changes nothing for a
        // decoder that reads the label; one that latches onto the first field it meets (FFmpeg's, by default)
        // takes field 1 when it comes first, on top-field-first video as on bottom-field-first.
        if (field == 1) {
          PushBytes(out, {0xFC, b1, b2});
        } else {
          later[nLater++] = 0xFD;
          later[nLater++] = b1;
          later[nLater++] = b2;
        }
        encoder.FeedTranscoders(field - 1, b1, b2);
        field = field == 1 ? 2 : 1;
      }
      out.insert(out.end(), later, later + nLater);
      std::vector<uint32_t> triples(static_cast<size_t>(std::max(0, cc - pairs)));
      if (!triples.empty()) encoder.BuildDtvccPacket(static_cast<int>(triples.size()), triples.data());
      for (uint32_t t : triples)
        PushBytes(out, {static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 24)});
      out.push_back(0xFF);
    } else {
      uint8_t b1 = 0, b2 = 0;
      for (size_t k = 0; k < entries.size() && k < 2; ++k) {
        if (EntryByte(entries[k], 0) == 0) {
          b1 = EntryByte(entries[k], 2) & 0x7F;
          b2 = EntryByte(entries[k], 3) & 0x7F;
          break;
        }
      }
      encoder.MergePair(f, 0, &b1, &b2, cache);
      uint8_t z1 = 0, z2 = 0;
      encoder.MergePair(f, 1, &z1, &z2, cache);
      PushBytes(out, {0, 0, 1, 0xB2, 0x02, 0x09, OddParity(b1), OddParity(b2), 0x02, 0x0A, 0x80, 0x80, 0x08,
                      0x20, 0x80, 0x80, 0xAA, 0x80, 0x80, 0xAA, 0x80, 0x80, 0xAA, 0x80});
    }
    UserDataInsertion& slot = index.insertions[base + static_cast<size_t>(i)];
    slot.nRecord = at;
    slot.nRemove = remove;
    slot.bytes = std::move(out);
    ticks += static_cast<uint64_t>(timing.nTicks);
  }
}

// What the plan carries from one GOP to the next.
struct PlanState {
  CCapEncoder encoder;
  PictureTiming timing;
  int nTarget = MpegTarget_AtscSd;
  int tpf = 8;
  uint64_t ticks = 0;
  int field = 1;  // the field of the next pair in a progressive sequence
  std::vector<uint8_t> bytes;
  std::vector<CaptionEntry> entries;
};

// The insertions of the GOP just analysed, appended in file order.
void PlanGop(MpegStreamIndex& index, PlanState& st, const CCaptionCache& cache) {
  CCapEncoder& encoder = st.encoder;
  PictureTiming& timing = st.timing;
  const int nTarget = st.nTarget;
  const int tpf = st.tpf;
  uint64_t& ticks = st.ticks;
  int& field = st.field;
  std::vector<uint8_t>& bytes = st.bytes;
  std::vector<CaptionEntry>& entries = st.entries;
  const size_t first = index.insertions.size();
  PlanGopBody(index, encoder, timing, nTarget, tpf, ticks, field, bytes, entries, cache);
  // File order of the entries (a picture slot is in coded order already; this keeps GOP entries in place).
  std::stable_sort(index.insertions.begin() + static_cast<std::ptrdiff_t>(first), index.insertions.end(),
                   [&](const UserDataInsertion& a, const UserDataInsertion& b) {
                     const int64_t pa = a.nRecord >= 0 ? index.codes[static_cast<size_t>(a.nRecord)].nPos : -1;
                     const int64_t pb = b.nRecord >= 0 ? index.codes[static_cast<size_t>(b.nRecord)].nPos : -1;
                     return pa < pb;
                   });
  // The copy leaves the replaced user data out, with its pieces.
  for (size_t i = first; i < index.insertions.size(); ++i) {
    const int32_t r = index.insertions[i].nRecord;
    if (r < 0 || index.codes[static_cast<size_t>(r)].nStartCode != 0xB2 ||
        index.codes[static_cast<size_t>(r)].IsContinuation())
      continue;
    for (size_t k = static_cast<size_t>(r); k < index.codes.size(); ++k) {
      if (k > static_cast<size_t>(r) && !index.codes[k].IsContinuation()) break;
      index.codes[k].nFlags |= StartCode_Removed;
    }
  }
}

}  // namespace

// --- copy ----------------------------------------------------------------------------------------------------

void CMpegFile::WriteVideoPesHeader(CByteSink& out, uint32_t nPayloadLength) {
  const uint32_t n = nPayloadLength + 3;
  const uint8_t h[9] = {0, 0, 1, 0xE0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0x80, 0, 0};
  out.Write(h, sizeof h);
}

namespace {

bool CopyRange(CMpegInput& in, int64_t from, int64_t to, CByteSink& out) {
  uint8_t buf[65536];
  while (from < to) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(sizeof buf, to - from));
    const size_t got = in.ReadAt(from, buf, want);
    if (got == 0) return false;
    out.Write(buf, got);
    from += static_cast<int64_t>(got);
  }
  return true;
}

// The copy so far: the input is written up to nPos.
struct CopyState {
  bool bProgram = false;  // video in PES packets: the packets that change are rebuilt
  int64_t nPos = 0;
  size_t nPacksDone = 0;  // packs copied that are not freed yet
  std::vector<uint8_t> body, built;
};

// Writes the output for the input before nLimit, where every insertion is planned, and frees the records, packs
// and insertions it used. FALSE on a read failure.
bool CopyUpTo(MpegStreamIndex& index, CopyState& st, int64_t nLimit, CByteSink& out) {
  CMpegInput& in = *index.pInput;
  int64_t& pos = st.nPos;
  size_t usedEntries = 0;
  int64_t freeBefore = nLimit;  // records before this are used
  if (!st.bProgram) {
    for (; usedEntries < index.insertions.size(); ++usedEntries) {
      const UserDataInsertion& e = index.insertions[usedEntries];
      if (e.nRecord < 0) continue;
      const MpegStartCodeRecord& r = index.codes[static_cast<size_t>(e.nRecord)];
      const int64_t at = r.nPos;
      if (at >= nLimit) break;
      if (at < pos) continue;
      if (!CopyRange(in, pos, at, out)) return false;
      out.Write(e.bytes.data(), e.bytes.size());
      pos = at;
      if (r.nStartCode == 0xB2 && !r.IsContinuation()) pos = at + CMpegFile::GetRecordTotalLength(index, e.nRecord);
    }
  } else {
    size_t k = st.nPacksDone;
    size_t nextEntry = 0;
    size_t nextCode = 0;
    std::vector<uint8_t>& body = st.body;
    std::vector<uint8_t>& built = st.built;
    for (; k < index.packs.size(); ++k) {
      const MpegPackRecord& p = index.packs[k];
      if (p.nPos >= nLimit) break;
      if (p.nStartCode != 0xE0) continue;
      const int64_t bodyStart = p.nPos + 6;
      const int64_t end = std::min<int64_t>(bodyStart + p.nLength, in.Size());
      if (end > nLimit) break;
      // Entries and removed pieces inside this packet.
      while (nextEntry < index.insertions.size() &&
             (index.insertions[nextEntry].nRecord < 0 ||
              index.codes[static_cast<size_t>(index.insertions[nextEntry].nRecord)].nPos < bodyStart))
        ++nextEntry;
      while (nextCode < index.codes.size() && index.codes[nextCode].nPos < bodyStart) ++nextCode;
      size_t lastEntry = nextEntry;
      while (lastEntry < index.insertions.size() && index.insertions[lastEntry].nRecord >= 0 &&
             index.codes[static_cast<size_t>(index.insertions[lastEntry].nRecord)].nPos < end)
        ++lastEntry;
      bool bChanged = lastEntry > nextEntry;
      for (size_t c = nextCode; c < index.codes.size() && index.codes[c].nPos < end; ++c)
        if (index.codes[c].nFlags & StartCode_Removed) bChanged = true;
      if (!bChanged) continue;
      // The packet's new body: its bytes with the entries applied and the removed pieces left out.
      body.resize(static_cast<size_t>(end - bodyStart));
      if (in.ReadAt(bodyStart, body.data(), body.size()) != body.size()) return false;
      built.clear();
      int64_t at = bodyStart;
      size_t e = nextEntry;
      for (size_t c = nextCode; c < index.codes.size() && index.codes[c].nPos < end; ++c) {
        const MpegStartCodeRecord& r = index.codes[c];
        const int64_t rs = r.nPos, re = std::min<int64_t>(r.nPos + r.nLength, end);
        if (rs < at) continue;
        bool bEntry = false;
        while (e < lastEntry && index.insertions[e].nRecord == static_cast<int32_t>(c)) {
          if (!bEntry) built.insert(built.end(), body.begin() + (at - bodyStart), body.begin() + (rs - bodyStart));
          at = rs;
          bEntry = true;
          built.insert(built.end(), index.insertions[e].bytes.begin(), index.insertions[e].bytes.end());
          ++e;
        }
        if (r.nFlags & StartCode_Removed) {
          built.insert(built.end(), body.begin() + (at - bodyStart), body.begin() + (rs - bodyStart));
          at = re;
        }
      }
      built.insert(built.end(), body.begin() + (at - bodyStart), body.end());
      // Input up to the packet, then the packet (split where it grew past the 16-bit length).
      if (!CopyRange(in, pos, p.nPos, out)) return false;
      pos = end;
      const uint8_t head[4] = {0, 0, 1, 0xE0};
      out.Write(head, 4);
      const size_t first = std::min<size_t>(built.size(), 0xFFFF);
      out.WriteByte(static_cast<uint8_t>(first >> 8));
      out.WriteByte(static_cast<uint8_t>(first));
      out.Write(built.data(), first);
      for (size_t done = first; done < built.size();) {
        const size_t n = std::min<size_t>(built.size() - done, 0xFFFF - 3);
        CMpegFile::WriteVideoPesHeader(out, static_cast<uint32_t>(n));
        out.Write(built.data() + done, n);
        done += n;
      }
    }
    if (k < index.packs.size()) freeBefore = std::min(freeBefore, index.packs[k].nPos);
    // The packets copied are freed with the records before the first one left.
    st.nPacksDone = k - CMpegFile::FreeRecords(index, 0, k);
    while (usedEntries < index.insertions.size() &&
           (index.insertions[usedEntries].nRecord < 0 ||
            index.codes[static_cast<size_t>(index.insertions[usedEntries].nRecord)].nPos < freeBefore))
      ++usedEntries;
  }
  index.insertions.erase(index.insertions.begin(), index.insertions.begin() + static_cast<std::ptrdiff_t>(usedEntries));
  size_t used = 0;
  while (used < index.nFinished && index.codes[used].nPos < freeBefore) ++used;
  CMpegFile::FreeRecords(index, used, st.bProgram ? 0 : index.packs.size());
  return true;
}

}  // namespace

// --- the two operations --------------------------------------------------------------------------------------

namespace {

int IndexError(int nBuild) {
  switch (nBuild) {
    case -2: return Mpeg_Aborted;
    case -3: return Mpeg_NoMemory;
    default: return Mpeg_IndexFailed;
  }
}

// What the first pass finds: user data of each kind, packs, and stream errors.
struct StreamCounts {
  int n[7] = {};
  int64_t nPacks = 0;
  int nErrors = 0;
  bool Any() const { return n[1] + n[2] + n[3] + n[4] + n[5] + n[6] > 0; }
  int CCube() const { return n[3] + n[4]; }
};

// The first pass over the stream; every record is freed once counted. 0, or an index error.
int CountStream(CMpegInput& in, IReporter* pReporter, StreamCounts& c) {
  MpegStreamIndex index;
  index.pInput = &in;
  CMpegFile::StartStreamIndex(index);
  const bool bShow = !IsBatch(pReporter);
  if (bShow) {
    pReporter->EscapePressed();
    pReporter->BeginProgress(0, 100, 233);
  }
  int result = 0;
  for (;;) {
    if (bShow) {
      if (index.nFileSize > 0) pReporter->StepProgress(static_cast<int>(in.Tell() * 100 / index.nFileSize));
      if (pReporter->EscapeAbort("Abort scanning MPEG file ?")) {
        result = -2;
        break;
      }
    }
    const int r = CMpegFile::ReadStreamIndex(index);
    if (r < 0) {
      result = r;
      break;
    }
    for (size_t i = 0; i < index.nFinished; ++i) {
      const MpegStartCodeRecord& rec = index.codes[i];
      if (rec.nStartCode == 0xB2 && !rec.IsContinuation() && rec.nUserDataKind < 7) ++c.n[rec.nUserDataKind];
    }
    const size_t counted = r == 0 ? index.packs.size() : std::min(index.nPacksFinished, index.nPackCursor);
    for (size_t k = 0; k < counted; ++k) c.nErrors += index.packs[k].nFlags & 1;
    c.nPacks += static_cast<int64_t>(counted);
    if (r == 0) break;
    CMpegFile::FreeRecords(index, index.nFinished, counted);
  }
  if (bShow) pReporter->EndProgress();
  return result;
}

// Hands each record that is not a continuation piece to fn in file order, a GOP header once the records up to
// the next one are read; the records walked are freed. 0, 1 when the operator stopped it, or an index error.
template <class Fn>
int WalkStream(MpegStreamIndex& index, IReporter& reporter, Fn&& fn) {
  const bool bShow = !reporter.IsBatchMode();
  try {
    size_t rec = 0;
    for (;;) {
      if (bShow) {
        if (index.nFileSize > 0) reporter.StepProgress(static_cast<int>(index.pInput->Tell() * 100 / index.nFileSize));
        if (reporter.EscapeAbort("Abort Retrive Captions from MPEG file ?")) return 1;
      }
      if (rec >= index.nFinished) {
        if (index.bEnded) return 0;
        if (rec >= 4096) {
          CMpegFile::FreeRecords(index, rec, index.packs.size());
          rec = 0;
        }
        const int r = CMpegFile::ReadStreamIndex(index);
        if (r < 0) return r;
        continue;
      }
      if (index.codes[rec].IsContinuation()) {
        ++rec;
        continue;
      }
      if (index.codes[rec].nStartCode == 0xB8) {
        CMpegFile::FreeRecords(index, rec, index.packs.size());
        rec = 0;
        int error = 0;
        CMpegFile::ReadToNextGop(index, 0, &error);
        if (error != 0) return error;
      }
      fn(rec);
      ++rec;
    }
  } catch (const std::bad_alloc&) {
    return -3;
  }
}

}  // namespace

int CMpegFile::EncodeCC(const std::string& strInput, CByteSink& out, const CCaptionCache& cache, int nTimeCodeMode,
                        int nTarget, const std::string& strStartTimeCode, const CaptionEmbedSettings& settings,
                        IReporter& reporter, int64_t* pEndFrame, const std::function<void(CByteSink&)>& drain,
                        CGrowingFile* pGrowing, bool bElementary) {
  if (nTarget < 1 || nTarget > 5) return Mpeg_BadTarget;
  MpegScanInfo info;
  int failure = 0;
  if (ScanFile(strInput, &info, &failure, pGrowing)) return failure;
  if (info.nHorizontalSize > 720 && nTarget != MpegTarget_AtscHd) return Mpeg_HdNeedsTarget2;
  CMpegInput in;
  if (!in.Open(strInput, pGrowing)) return Mpeg_OpenFailed;
  if (IsTransportStream(in)) return Mpeg_TransportStream;
  CTimecode start(0, nTimeCodeMode);
  if (!strStartTimeCode.empty()) start.SetText(strStartTimeCode);
  StreamCounts counts;
  if (reporter.IsBatchMode()) {
    // Nothing is asked in batch mode: the first pass only tells a program stream, and a stream the index
    // cannot read fails in the second pass as it would in the first.
    counts.nPacks = !bElementary && !pGrowing && HasSystemStartCode(in) ? 1 : 0;
  } else if (const int counted = CountStream(in, &reporter, counts); counted != 0) {
    return IndexError(counted);
  }
  if (!reporter.IsBatchMode()) {
    const int atsc = counts.n[1], dvd = counts.n[2], ccube = counts.CCube(), scte = counts.n[5];
    if (counts.Any()) {
      const char* existing = atsc ? "ATSC" : dvd ? "DVD" : ccube ? "CCube" : scte ? "SCTE-20" : "UNKNOWN";
      const char* target = nTarget <= 2 ? "ATSC" : nTarget <= 4 ? "CCube" : "DVD";
      if (std::strcmp(existing, target) != 0) {
        std::string text;
        if (std::strcmp(existing, "UNKNOWN") != 0) {
          text = std::string("Warning: This file contains ") + existing + " captions.\n\n" +
                 "You have chosen to encode " + target + " captions.\n\n" +
                 "The existing captions will be erased and the new captions will be encoded.\n\n" +
                 "Click ok to continue this operation or cancel to abort.\n";
        } else {
          text = std::string("Warning: This file contains user data that Quillora\n") +
                 " doesn't recognize. This file may contain caption data\n" +
                 " that is in a format other than DVD, ATSC, or CCube.\n\n" + "You have chosen to encode " + target +
                 " captions.\n\n" + "If you choose to continue, the existing user data packets\n" +
                 " will be overwritten with new captioning data.\n\n" +
                 "Click ok to continue this operation or cancel to abort.\n";
        }
        if (reporter.Ask(text, ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Warning) != ReportAnswer::Ok)
          return Mpeg_Aborted;
      }
    }
    const int errors = counts.nErrors;
    if (errors != 0) {
      const std::string text = "A total of " + std::to_string(errors) +
                               " data stream errors were detected while examining this MPEG file.\n" +
                               "Click OK to proceed with export operation.";
      if (reporter.Ask(text, ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Error) != ReportAnswer::Ok)
        return Mpeg_Aborted;
    }
  }
  // The second pass indexes, plans and copies one GOP at a time.
  MpegStreamIndex index;
  index.pInput = &in;
  StartStreamIndex(index);
  PlanState plan;
  plan.encoder.SetupServices(&settings);
  plan.nTarget = nTarget;
  plan.tpf = TicksPerTimeCodeFrame(nTimeCodeMode);
  plan.ticks = static_cast<uint64_t>(start.GetFrames()) * static_cast<uint64_t>(plan.tpf);
  CopyState copy;
  copy.bProgram = !bElementary && counts.nPacks > 0;
  const bool bShow = !reporter.IsBatchMode();
  if (bShow) {
    reporter.BeginProgress(0, 100, 170);
    reporter.EscapePressed();
  }
  int result = Mpeg_Ok;
  try {
    size_t rec = 0;
    for (;;) {
      if (bShow) {
        if (index.nFileSize > 0) reporter.StepProgress(static_cast<int>(in.Tell() * 100 / index.nFileSize));
        if (reporter.EscapeAbort("Abort Exporting Captions to MPEG file ?")) {
          result = Mpeg_Aborted;
          break;
        }
      }
      if (rec >= index.nFinished) {
        if (index.bEnded) break;
        // A long run without GOP headers is copied on.
        if (rec >= 4096 && rec < index.codes.size()) {
          const int64_t limit = index.codes[rec].nPos;
          if (!CopyUpTo(index, copy, limit, out)) {
            result = Mpeg_IndexFailed;
            break;
          }
          if (drain) drain(out);
          rec = 0;
          while (rec < index.nFinished && index.codes[rec].nPos < limit) ++rec;
        }
        const int r = ReadStreamIndex(index);
        if (r < 0) {
          result = IndexError(r);
          break;
        }
        continue;
      }
      if (index.codes[rec].IsContinuation() || index.codes[rec].nStartCode != 0xB8) {
        if (!index.codes[rec].IsContinuation()) TrackSequence(index, static_cast<int>(rec), plan.timing, plan.bytes);
        ++rec;
        continue;
      }
      // A GOP header: what comes before it is planned, so it is written; then this GOP is planned.
      const int64_t gopPos = index.codes[rec].nPos;
      if (!CopyUpTo(index, copy, gopPos, out)) {
        result = Mpeg_IndexFailed;
        break;
      }
      if (drain) drain(out);
      rec = 0;
      while (rec < index.codes.size() && index.codes[rec].nPos < gopPos) ++rec;
      int error = 0;
      const int32_t next = ReadToNextGop(index, rec, &error);
      if (error != 0) {
        result = IndexError(error);
        break;
      }
      TrackSequence(index, static_cast<int>(rec), plan.timing, plan.bytes);
      if (AnalyzeGop(index, static_cast<int>(rec)) > 0) PlanGop(index, plan, cache);
      // The records up to the next GOP header still set the sequence facts.
      const size_t until = next >= 0 ? static_cast<size_t>(next) : index.nFinished;
      for (++rec; rec < until; ++rec)
        if (!index.codes[rec].IsContinuation()) TrackSequence(index, static_cast<int>(rec), plan.timing, plan.bytes);
    }
    if (result == Mpeg_Ok && index.nCodesFreed + static_cast<int64_t>(index.codes.size()) == 0)
      result = Mpeg_IndexFailed;  // no video start code at all
    if (result == Mpeg_Ok && !CopyUpTo(index, copy, INT64_MAX, out)) result = Mpeg_IndexFailed;
    if (result == Mpeg_Ok && !CopyRange(in, copy.nPos, in.Size(), out)) result = Mpeg_IndexFailed;
    if (result == Mpeg_Ok && drain) drain(out);
  } catch (const std::bad_alloc&) {
    result = Mpeg_NoMemory;
  }
  if (bShow) reporter.EndProgress();
  FreeStreamIndex(index);
  if (pEndFrame) *pEndFrame = static_cast<int64_t>(plan.ticks / static_cast<uint64_t>(plan.tpf));
  return result;
}

int CMpegFile::RetrieveCC(const std::string& strInput, int nTarget, int nTimeCodeMode,
                          const std::string& strStartTimeCode, CCapDecoder& decoder, IReporter& reporter) {
  if (nTarget < 1 || nTarget > 5) return Mpeg_BadTarget;
  MpegScanInfo info;
  int failure = 0;
  if (ScanFile(strInput, &info, &failure)) return failure;
  if (info.nHorizontalSize > 720 && nTarget != MpegTarget_AtscHd) return Mpeg_HdNeedsTarget2;
  CMpegInput in;
  if (!in.Open(strInput)) return Mpeg_OpenFailed;
  if (IsTransportStream(in)) return Mpeg_TransportStream;
  CTimecode start(0, nTimeCodeMode);
  if (!strStartTimeCode.empty()) start.SetText(strStartTimeCode);
  StreamCounts counts;
  const int counted = CountStream(in, &reporter, counts);
  if (counted != 0) return IndexError(counted);
  if (!counts.Any()) return Mpeg_NoCaptions;
  const int atsc = counts.n[1], dvd = counts.n[2], ccube = counts.CCube(), scte = counts.n[5];
  const int own = nTarget <= 2 ? atsc : nTarget <= 4 ? ccube : dvd;
  if (own == 0) {
    const char* first = nTarget <= 2 ? "Error: no ATSC captions found in input file.\n"
                        : nTarget <= 4 ? "Error: no CCube captions found in input file.\n"
                                       : "Error: no DVD captions found in input file.\n";
    std::string second;
    const char* kDvd = "This file appears to contain DVD captions.\n";
    const char* kAtsc = "This file appears to contain ATSC captions.\n";
    const char* kCCube = "This file appears to contain CCube captions.\n";
    const char* kScte = "This file appears to contain SCTE-20 captions.\n";
    if (nTarget <= 2) second = dvd ? kDvd : ccube ? kCCube : scte ? kScte : "";
    else if (nTarget <= 4) second = atsc ? kAtsc : dvd ? kDvd : scte ? kScte : "";
    else second = atsc ? kAtsc : ccube ? kCCube : scte ? kScte : "";
    const std::string text = second.empty()
                                 ? std::string("Error: no captions found in input file.\n\n") +
                                       "User data packets were found in this file, but they\n" +
                                       "do not contain DVD, ATSC, SCTE-20, or CCube captions.\n"
                                 : std::string(first) + second;
    reporter.Message(text, ReportIcon::Error);
    return Mpeg_NoTargetKind;
  }
  // The second pass reads one GOP at a time.
  MpegStreamIndex index;
  index.pInput = &in;
  StartStreamIndex(index);
  const bool bShow = !reporter.IsBatchMode();
  if (bShow) {
    reporter.BeginProgress(0, 100, 176);
    reporter.EscapePressed();
  }
  int walked = 0;
  std::vector<uint8_t> bytes;
  std::vector<CaptionEntry> entries;
  CTimecode tc = start;
  if (nTarget == MpegTarget_Dvd) {
    // The pairs of a GOP's record belong to its pictures in display order, on the picture clock of the GOP: the
    // pictures past those the record carries have none, and their time still passes.
    PictureTiming timing;
    const int tpf = TicksPerTimeCodeFrame(nTimeCodeMode);
    uint64_t ticks = static_cast<uint64_t>(start.GetFrames()) * static_cast<uint64_t>(tpf);
    std::vector<CaptionEntry> pending, more;
    std::vector<uint64_t> frames;
    bool bGopSeen = false;
    walked = WalkStream(index, reporter, [&](size_t rec) {
      const int r = static_cast<int>(rec);
      TrackSequence(index, r, timing, bytes);
      const uint8_t code = index.codes[rec].nStartCode;
      if (code == 0xB2 && !bGopSeen) {
        // Before the first GOP header: read with the first GOP.
        ReadRecordBytes(index, r, bytes);
        GetDvdCaptionPairs(bytes.data(), bytes.size(), more);
        pending.insert(pending.end(), more.begin(), more.end());
      }
      if (code != 0xB8 || AnalyzeGop(index, r) <= 0) return;
      bGopSeen = true;
      const GopAnalysis& g = index.gop;
      entries = std::move(pending);
      pending.clear();
      for (size_t u = rec + 1; u < index.codes.size() && index.codes[u].nStartCode != 0xB8; ++u) {
        if (index.codes[u].nStartCode != 0xB2 || index.codes[u].IsContinuation()) continue;
        ReadRecordBytes(index, static_cast<int>(u), bytes);
        GetDvdCaptionPairs(bytes.data(), bytes.size(), more);
        entries.insert(entries.end(), more.begin(), more.end());
      }
      // The frame of each display step.
      frames.clear();
      for (int w = 0; w < g.nPictures; ++w) {
        const int shown = PictureAt(g, w, nTarget);
        frames.push_back(ticks / static_cast<uint64_t>(tpf));
        if (shown >= 0) {
          SetPicture(timing, g.pictures[static_cast<size_t>(shown)]);
          UpdatePictureTiming(timing);
        }
        ticks += static_cast<uint64_t>(timing.nTicks);
      }
      const uint64_t endFrame = ticks / static_cast<uint64_t>(tpf);
      // A field-1 pair after a field-1 pair, or any pair after a field-2 pair, starts the next picture.
      size_t step = 0;
      bool bLastField2 = true, bAny = false;
      for (CaptionEntry e : entries) {
        const int f = EntryByte(e, 0);
        if (bAny && (bLastField2 || f == 0)) ++step;
        bAny = true;
        bLastField2 = f == 1;
        const uint64_t frame = step < frames.size() ? frames[step] : endFrame + (step - frames.size());
        tc.SetFrames(static_cast<int64_t>(frame));
        const uint8_t pair[2] = {EntryByte(e, 2), EntryByte(e, 3)};
        decoder.DecodeCaptionFileData(tc, pair, 2, f);
      }
    });
  } else {
    PictureTiming timing;
    const int tpf = TicksPerTimeCodeFrame(nTimeCodeMode);
    uint64_t ticks = static_cast<uint64_t>(start.GetFrames()) * static_cast<uint64_t>(tpf);
    walked = WalkStream(index, reporter, [&](size_t rec) {
      const int r = static_cast<int>(rec);
      TrackSequence(index, r, timing, bytes);
      if (index.codes[rec].nStartCode != 0xB8) return;
      if (AnalyzeGop(index, r) <= 0) return;
      const GopAnalysis& g = index.gop;
      for (int w = 0; w < g.nPictures; ++w) {
        const int i = PictureAt(g, w, nTarget);
        if (i < 0) continue;
        const GopPicture& pic = g.pictures[static_cast<size_t>(i)];
        int32_t ud = -1;
        if (nTarget <= 2) {
          if (pic.nUserData1 >= 0 && pic.nKind1 == UserData_Atsc) ud = pic.nUserData1;
          else if (pic.nUserData2 >= 0 && pic.nKind2 == UserData_Atsc) ud = pic.nUserData2;
        } else {
          ud = pic.nUserData1;
        }
        SetPicture(timing, pic);
        UpdatePictureTiming(timing);
        if (ud >= 0) {
          ReadRecordBytes(index, ud, bytes);
          GetUserDataPairs(bytes.data(), bytes.size(), nTarget, entries);
          for (CaptionEntry e : entries)
            if (IsDtvccEntry(e)) decoder.AddDtvccData(tc, EntryByte(e, 1), EntryByte(e, 2), EntryByte(e, 3));
          for (CaptionEntry e : entries) {
            if (IsDtvccEntry(e)) continue;
            const uint8_t pair[2] = {static_cast<uint8_t>(EntryByte(e, 2) & 0x7F),
                                     static_cast<uint8_t>(EntryByte(e, 3) & 0x7F)};
            decoder.DecodeCaptionFileData(tc, pair, 2, EntryByte(e, 0));
          }
        }
        ticks += static_cast<uint64_t>(timing.nTicks);
        tc.SetFrames(static_cast<int64_t>(ticks / static_cast<uint64_t>(tpf)));
      }
    });
  }
  if (bShow) reporter.EndProgress();
  FreeStreamIndex(index);
  return walked < 0 ? IndexError(walked) : Mpeg_Ok;
}
