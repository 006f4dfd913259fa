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

int CMpegFile::PlanUserDataInsertions(MpegStreamIndex& index, int nTarget, uint32_t nStartFrame, int nTimeCodeMode,
                                      const CCaptionCache& cache, const CaptionEmbedSettings& settings,
                                      IReporter* pReporter) {
  if (nTarget < 1 || nTarget > 5) return -1;
  if (index.codes.empty()) return -2;
  CCapEncoder encoder;
  encoder.SetupServices(&settings);
  PictureTiming timing;
  const int tpf = TicksPerTimeCodeFrame(nTimeCodeMode);
  uint64_t ticks = static_cast<uint64_t>(nStartFrame) * static_cast<uint64_t>(tpf);
  int field = 1;  // the field of the next pair in a progressive sequence
  const bool bShow = !IsBatch(pReporter);
  if (bShow) {
    pReporter->BeginProgress(0, static_cast<int>(index.codes.size()), 170);
    pReporter->EscapePressed();
  }
  std::vector<uint8_t> bytes;
  std::vector<CaptionEntry> entries;
  int result = 0;
  try {
    for (size_t rec = 0; rec < index.codes.size(); ++rec) {
      if (bShow) {
        pReporter->StepProgress(static_cast<int>(rec));
        if (pReporter->EscapeAbort("Abort Exporting Captions to MPEG file ?")) {
          result = -3;
          break;
        }
      }
      const int r = static_cast<int>(rec);
      if (index.codes[rec].IsContinuation()) continue;
      TrackSequence(index, r, timing, bytes);
      if (index.codes[rec].nStartCode != 0xB8) continue;
      if (AnalyzeGop(index, r) <= 0) continue;
      const GopAnalysis& g = index.gop;

      if (nTarget == MpegTarget_Dvd) {
        entries.clear();
        UserDataInsertion entry;
        entry.nRecord = g.nGopInsertion;
        if (g.nGopUserData >= 0) {
          ReadRecordBytes(index, g.nGopUserData, bytes);
          GetDvdCaptionPairs(bytes.data(), bytes.size(), entries);
          entry.nRemove = static_cast<uint32_t>(GetRecordTotalLength(index, g.nGopUserData));
        }
        const int n = std::min(15, g.nPictures);
        const bool bField2First = !entries.empty() && EntryByte(entries[0], 0) == 1;
        std::vector<uint8_t>& out = entry.bytes;
        PushBytes(out, {0, 0, 1, 0xB2, 'C', 'C', 0x01, 0xF8});
        const bool bSetBit7 = entries.empty() || EntryByte(entries[0], 0) == 0;
        out.push_back(static_cast<uint8_t>(2 * n | (bSetBit7 ? 0x80 : 0)));
        size_t next = 0;
        // The frame of each pair follows the picture clock of the GOP in display order; pictures after the
        // 15th carry nothing, and what the cache holds for them waits for the next GOP.
        for (int w = 0; w < g.nPictures; ++w) {
          const int shown = PictureAt(g, w, nTarget);
          const uint32_t frame = static_cast<uint32_t>(ticks / static_cast<uint64_t>(tpf));
          if (shown >= 0) {
            SetPicture(timing, g.pictures[static_cast<size_t>(shown)]);
            UpdatePictureTiming(timing);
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
          remove.nRemove = static_cast<uint32_t>(GetRecordTotalLength(index, pic.nUserData1));
          index.insertions.push_back(std::move(remove));
        }
        continue;
      }

      // ATSC and C-Cube: one packet per picture.
      if (g.nGopUserData >= 0) {
        UserDataInsertion remove;
        remove.nRecord = g.nGopUserData;
        remove.nRemove = static_cast<uint32_t>(GetRecordTotalLength(index, g.nGopUserData));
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
        UpdatePictureTiming(timing);
        entries.clear();
        uint32_t remove = 0;
        const bool bOwnKind = bAtsc ? kind == UserData_Atsc : (kind == UserData_CCube || kind == UserData_CCubeZero);
        if (ud >= 0 && at == ud) {
          remove = static_cast<uint32_t>(GetRecordTotalLength(index, ud));
          if (bOwnKind) {
            ReadRecordBytes(index, ud, bytes);
            GetUserDataPairs(bytes.data(), bytes.size(), nTarget, entries);
          }
        }
        const uint32_t f = static_cast<uint32_t>(ticks / static_cast<uint64_t>(tpf));
        std::vector<uint8_t> out;
        if (bAtsc) {
          for (CaptionEntry e : entries) {
            if (IsDtvccEntry(e)) encoder.AddDtvccData(EntryByte(e, 1), EntryByte(e, 2), EntryByte(e, 3));
            else encoder.QueuePair(EntryByte(e, 0), EntryByte(e, 2) & 0x7F, EntryByte(e, 3) & 0x7F, &cache);
          }
          encoder.QueueCachedData(f, cache);
          const int cc = timing.nCcCount;
          const int pairs = std::min(timing.nPairs, cc);
          PushBytes(out, {0, 0, 1, 0xB2, 'G', 'A', '9', '4', 0x03, static_cast<uint8_t>(cc | 0xC0), 0xFF});
          if (timing.nFirstField == 1) field = 1;
          else if (timing.nFirstField == 2) field = 2;
          for (int k = 0; k < pairs; ++k) {
            uint8_t b1 = 0, b2 = 0;
            encoder.GetNextPair(field - 1, &b1, &b2);
            b1 = OddParity(b1);
            b2 = OddParity(b2);
            PushBytes(out, {static_cast<uint8_t>(field == 1 ? 0xFC : 0xFD), b1, b2});
            encoder.FeedTranscoders(field - 1, b1, b2);
            field = field == 1 ? 2 : 1;
          }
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
  } catch (const std::bad_alloc&) {
    result = -4;
  }
  if (bShow) pReporter->EndProgress();
  if (result == 0) {
    // File order of the entries (a picture slot is in coded order already; this keeps GOP entries in place).
    std::stable_sort(index.insertions.begin(), index.insertions.end(),
                     [&](const UserDataInsertion& a, const UserDataInsertion& b) {
                       const int64_t pa = a.nRecord >= 0 ? index.codes[static_cast<size_t>(a.nRecord)].nPos : -1;
                       const int64_t pb = b.nRecord >= 0 ? index.codes[static_cast<size_t>(b.nRecord)].nPos : -1;
                       return pa < pb;
                     });
  }
  return result;
}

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

bool IsUserData(const MpegStreamIndex& index, int32_t r) {
  return r >= 0 && index.codes[static_cast<size_t>(r)].nStartCode == 0xB2 &&
         !index.codes[static_cast<size_t>(r)].IsContinuation();
}

}  // namespace

bool CMpegFile::WriteCaptionedStream(MpegStreamIndex& index, CByteSink& out, IReporter* pReporter) {
  CMpegInput& in = *index.pInput;
  const bool bShow = !IsBatch(pReporter);
  int64_t pos = 0;  // input copied up to here
  bool bStop = false;
  if (index.packs.empty()) {
    if (bShow) pReporter->BeginProgress(0, static_cast<int>(index.insertions.size()), 191);
    for (size_t i = 0; i < index.insertions.size() && !bStop; ++i) {
      if (bShow) {
        pReporter->StepProgress(static_cast<int>(i));
        if (pReporter->EscapeAbort("Abort Exporting Captions to MPEG file ?")) break;
      }
      const UserDataInsertion& e = index.insertions[i];
      if (e.nRecord < 0) continue;
      const int64_t at = index.codes[static_cast<size_t>(e.nRecord)].nPos;
      if (at < pos) continue;
      if (!CopyRange(in, pos, at, out)) return false;
      out.Write(e.bytes.data(), e.bytes.size());
      pos = at;
      if (IsUserData(index, e.nRecord)) pos = at + GetRecordTotalLength(index, e.nRecord);
    }
    if (bShow) pReporter->EndProgress();
    return CopyRange(in, pos, in.Size(), out);
  }

  // Program stream: the removed bytes of every record that an entry replaces, with their pieces.
  std::vector<uint8_t> removed(index.codes.size(), 0);
  for (const UserDataInsertion& e : index.insertions) {
    if (!IsUserData(index, e.nRecord)) continue;
    for (size_t r = static_cast<size_t>(e.nRecord); r < index.codes.size(); ++r) {
      if (r > static_cast<size_t>(e.nRecord) && !index.codes[r].IsContinuation()) break;
      removed[r] = 1;
    }
  }
  if (bShow) pReporter->BeginProgress(0, static_cast<int>(index.packs.size()), 191);
  size_t nextEntry = 0;
  size_t nextCode = 0;
  std::vector<uint8_t> body, built;
  for (size_t k = 0; k < index.packs.size(); ++k) {
    if (!bStop && bShow) {
      pReporter->StepProgress(static_cast<int>(k));
      if (pReporter->EscapeAbort("Abort Exporting Captions to MPEG file ?")) bStop = true;
    }
    const MpegPackRecord& p = index.packs[k];
    if (p.nStartCode != 0xE0 || bStop) continue;
    const int64_t bodyStart = p.nPos + 6;
    const int64_t end = std::min<int64_t>(bodyStart + p.nLength, in.Size());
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
      if (removed[c]) bChanged = true;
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
      if (removed[c]) {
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
      WriteVideoPesHeader(out, static_cast<uint32_t>(n));
      out.Write(built.data() + done, n);
      done += n;
    }
  }
  if (bShow) pReporter->EndProgress();
  return CopyRange(in, pos, in.Size(), out);
}

// --- the two operations --------------------------------------------------------------------------------------

namespace {

int IndexError(int nBuild) {
  switch (nBuild) {
    case -2: return Mpeg_Aborted;
    case -3: return Mpeg_NoMemory;
    default: return Mpeg_IndexFailed;
  }
}

}  // namespace

int CMpegFile::EncodeCC(const std::string& strInput, CByteSink& out, const CCaptionCache& cache, int nTimeCodeMode,
                        int nTarget, const std::string& strStartTimeCode, const CaptionEmbedSettings& settings,
                        IReporter& reporter) {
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
  MpegStreamIndex index;
  index.pInput = &in;
  const int built = BuildStreamIndex(index, &reporter);
  if (built != 0) return IndexError(built);
  if (!reporter.IsBatchMode()) {
    int atsc = 0, dvd = 0, ccube = 0, scte = 0, unknown = 0;
    if (CountUserDataKinds(index, &atsc, &dvd, &ccube, &scte, &unknown)) {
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
    int errors = 0;
    for (const MpegPackRecord& p : index.packs) errors += p.nFlags & 1;
    if (errors != 0) {
      const std::string text = "A total of " + std::to_string(errors) +
                               " data stream errors were detected while examining this MPEG file.\n" +
                               "Click OK to proceed with export operation.";
      if (reporter.Ask(text, ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Error) != ReportAnswer::Ok)
        return Mpeg_Aborted;
    }
  }
  const int planned = PlanUserDataInsertions(index, nTarget, static_cast<uint32_t>(start.GetFrames()), nTimeCodeMode,
                                             cache, settings, &reporter);
  if (planned == -3) return Mpeg_Aborted;
  if (planned == -4) return Mpeg_NoMemory;
  if (planned != 0) return Mpeg_IndexFailed;
  if (!WriteCaptionedStream(index, out, &reporter)) return Mpeg_IndexFailed;
  FreeStreamIndex(index);
  return Mpeg_Ok;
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
  MpegStreamIndex index;
  index.pInput = &in;
  const int built = BuildStreamIndex(index, &reporter);
  if (built != 0) return IndexError(built);
  int atsc = 0, dvd = 0, ccube = 0, scte = 0;
  if (!CountUserDataKinds(index, &atsc, &dvd, &ccube, &scte, nullptr)) return Mpeg_NoCaptions;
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
  const bool bShow = !reporter.IsBatchMode();
  if (bShow) {
    reporter.BeginProgress(0, static_cast<int>(index.codes.size()), 176);
    reporter.EscapePressed();
  }
  std::vector<uint8_t> bytes;
  std::vector<CaptionEntry> entries;
  CTimecode tc = start;
  if (nTarget == MpegTarget_Dvd) {
    bool bLastField2 = true;
    for (size_t r = 0; r < index.codes.size(); ++r) {
      if (bShow) {
        reporter.StepProgress(static_cast<int>(r));
        if (reporter.EscapeAbort("Abort Retrive Captions from MPEG file ?")) break;
      }
      if (index.codes[r].nStartCode != 0xB2 || index.codes[r].IsContinuation()) continue;
      ReadRecordBytes(index, static_cast<int>(r), bytes);
      GetDvdCaptionPairs(bytes.data(), bytes.size(), entries);
      for (CaptionEntry e : entries) {
        const uint8_t pair[2] = {EntryByte(e, 2), EntryByte(e, 3)};
        if (EntryByte(e, 0) == 0) {
          if (!bLastField2) tc.AddSignedFrames(1);
          decoder.DecodeCaptionFileData(tc, pair, 2, 0);
          bLastField2 = false;
        } else {
          decoder.DecodeCaptionFileData(tc, pair, 2, 1);
          tc.AddSignedFrames(1);
          bLastField2 = true;
        }
      }
    }
  } else {
    PictureTiming timing;
    const int tpf = TicksPerTimeCodeFrame(nTimeCodeMode);
    uint64_t ticks = static_cast<uint64_t>(start.GetFrames()) * static_cast<uint64_t>(tpf);
    for (size_t rec = 0; rec < index.codes.size(); ++rec) {
      if (bShow) {
        reporter.StepProgress(static_cast<int>(rec));
        if (reporter.EscapeAbort("Abort Retrive Captions from MPEG file ?")) break;
      }
      if (index.codes[rec].IsContinuation()) continue;
      const int r = static_cast<int>(rec);
      TrackSequence(index, r, timing, bytes);
      if (index.codes[rec].nStartCode != 0xB8) continue;
      if (AnalyzeGop(index, r) <= 0) continue;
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
    }
  }
  if (bShow) reporter.EndProgress();
  FreeStreamIndex(index);
  return Mpeg_Ok;
}
