// The media layer (see CMediaCaptionLayer.h).
#include "media/CMediaCaptionLayer.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <random>
#include <string_view>

#include "codec/CCdp.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "formats/broadcast/CKwvFile.h"
#include "media/avi/NleBlackVideo.h"
#include "media/avi/Yuy2Avi.h"
#include "media/avi/Nle720Avi.h"
#include "media/dv/DvDocEntries.h"
#include "media/mov/MovCaptionTrack.h"
#include "media/mpeg/MpegDocEntries.h"
#include "media/mxf/MxfDocEntries.h"
#include "media/mxf/MxfExport.h"
#include "media/outside/CBwkExtract.h"
#include "media/outside/MediaWorkflows.h"
#include "media/outside/Mpeg422Captions.h"
#include "media/outside/TransportStreamConfig.h"
#include "media/outside/TransportStreamMux.h"
#include "platform/ByteIO.h"
#include "media/wmv/WmvCaptions.h"
#include "platform/Reporter.h"
#include "video/burnin/BurnInEntries.h"
#include "video/burnin/BurnInVideo.h"

namespace {

// The media entries: some serve one id, some several (they are given the id); none reads bytes of its own.
using ReadEntry = int (*)(const ImportOptions&, CQuilloDoc&, const FormatContext&);
using ReadEntryOfId = int (*)(int, const ImportOptions&, CQuilloDoc&, const FormatContext&);
using WriteEntry = int (*)(const CQuilloDoc&, const ExportOptions&, CByteSink&, const FormatContext&);
using WriteEntryOfId = int (*)(int, const CQuilloDoc&, const ExportOptions&, CByteSink&, const FormatContext&);

// Each adapter turns one entry function into a plain function of the registry's reader or writer
// signature. The entry is a template argument, so an instantiation such as Read<LoadDvCaptions> is
// an ordinary function pointer with no state. The byte source is left unnamed and dropped, because
// the entry is given only the options, the document and the context.
template <ReadEntry Entry>
int Read(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return Entry(options, doc, ctx);
}
// The format id is bound at compile time, which lets one entry serve several rows: ReadAs<52,
// LoadMpegCaptions> calls LoadMpegCaptions(52, ...), and ReadAs<51, ...> the same function with
// 51.
template <int Id, ReadEntryOfId Entry>
int ReadAs(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return Entry(Id, options, doc, ctx);
}
template <WriteEntry Entry>
int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return Entry(doc, options, sink, ctx);
}
// Unlike the byte source of the readers, the sink is passed on to the entry.
template <int Id, WriteEntryOfId Entry>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return Entry(Id, doc, options, sink, ctx);
}
// The black videos take their id in the options.
template <int Id>
int WriteNleBlack(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  // The caller's options are const, so the id goes into a copy that lives for this call only.
  ExportOptions run = options;
  run.ExportFileType = Id;
  return SaveNleBlackVideo(doc, run, sink, ctx, 0);
}

// One row of the table. The id is the search key, and a null pfnRead marks a format that can be
// written but not read.
struct MediaFormat {
  int nId;
  DocFormatReadFn pfnRead;
  DocFormatWriteFn pfnWrite;
};

// Every media format of the registry, ascending by id.
constexpr MediaFormat kMediaFormats[] = {
    {33, ReadAs<33, LoadMpegCaptions>, WriteAs<33, SaveMpegCaptions>},  // MPEG-2 DVD
    {37, nullptr, WriteNleBlack<37>},                                   // black videos
    {38, nullptr, WriteNleBlack<38>},
    {39, nullptr, WriteAs<39, SaveBurnInVideo>},                        // burnt in, AVI
    {41, Read<LoadDvCaptions>, Write<SaveDvCaptions>},                  // DV QuickTime
    {42, Read<LoadDvCaptions>, Write<SaveDvCaptions>},                  // DV AVI
    {44, nullptr, WriteNleBlack<44>},
    {45, nullptr, WriteNleBlack<45>},
    {50, Read<LoadYuy2AviCaptions>, Write<SaveYuy2AviCaptions>},        // YUY2 720 x 12 AVI
    {51, ReadAs<51, LoadMpegCaptions>, WriteAs<51, SaveMpegCaptions>},  // ATSC SD
    {52, ReadAs<52, LoadMpegCaptions>, WriteAs<52, SaveMpegCaptions>},  // ATSC HD
    {53, ReadAs<53, LoadMpegCaptions>, WriteAs<53, SaveMpegCaptions>},  // C-Cube linear
    {54, ReadAs<54, LoadMpegCaptions>, WriteAs<54, SaveMpegCaptions>},  // C-Cube temporal
    {56, Read<LoadWmvCaptions>, Write<SaveWmvCaptions>},                // Windows Media script commands
    {57, Read<LoadNleAviCaptions>, Write<SaveNleAviCaptions>},          // 720 x 486 AVI
    {71, ReadAs<71, LoadMpeg422Captions>, WriteAs<71, SaveMpeg422Captions>},  // 720 x 512 4:2:2 waveforms
    {72, Read<LoadMxfCaptions>, WriteAs<72, SaveMxfCaptions>},          // MXF
    {73, nullptr, WriteAs<73, SaveAvidAaf>},                            // captions-only AAF
    {74, nullptr, WriteAs<74, SaveAvidAaf>},
    {79, ReadAs<79, LoadMpeg422Captions>, WriteAs<79, SaveMpeg422Captions>},  // 720 x 480 waveforms
    {88, nullptr, WriteNleBlack<88>},
    {89, nullptr, WriteNleBlack<89>},
    {94, nullptr, WriteAs<94, SaveAvidAaf>},
    {99, nullptr, WriteAs<99, SaveMxfCaptions>},                        // MXF of a KWV file's packets
    {101, nullptr, WriteAs<101, SaveMxfCaptions>},                      // MXF OP-47 teletext
    {103, nullptr, WriteAs<103, SaveBurnInVideo>},                      // burnt in, QuickTime or MP4
    {106, nullptr, WriteNleBlack<106>},
    {108, nullptr, WriteAs<108, SaveBurnInVideo>},
    {121, nullptr, WriteAs<121, SaveBurnInVideo>},
};

// Binary search, so a new row must go in at its place by id or lookups will miss rows. lower_bound
// stops at the first id not below nId: 40 stops at row 41, the ids differ, and the result is null.
// The pointer leads into the constant table and stays valid.
const MediaFormat* FindMediaFormat(int nId) {
  const auto* it = std::lower_bound(std::begin(kMediaFormats), std::end(kMediaFormats), nId,
                                    [](const MediaFormat& f, int id) { return f.nId < id; });
  // The end test must come first: an id above 121 yields the end iterator, which must not be read.
  return it != std::end(kMediaFormats) && it->nId == nId ? it : nullptr;
}

}  // namespace

// Null has two meanings here: an id the table does not hold, and a format without a reader. Id 37
// finds its row but still returns null.
DocFormatReadFn CMediaCaptionLayer::FindReader(int nFormatId) const {
  const MediaFormat* f = FindMediaFormat(nFormatId);
  return f ? f->pfnRead : nullptr;
}

// Every row has a writer, so null means only that the id is not in the table.
DocFormatWriteFn CMediaCaptionLayer::FindWriter(int nFormatId) const {
  const MediaFormat* f = FindMediaFormat(nFormatId);
  return f ? f->pfnWrite : nullptr;
}

int CMediaCaptionLayer::Extract(const std::string& strMedia, const std::string& strKwvOut, int nOptionWord,
                                  IReporter& reporter) {
  return CBwkExtract(reporter).Extract(strMedia, strKwvOut, nOptionWord);
}

int CMediaCaptionLayer::Insert(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
                                 int nOptionWord, int64_t nFirstFrame, IReporter& reporter) {
  // The last two numbers change places: this interface takes the option word before the first
  // frame, the library call after it. Both are integers, so a mix-up would still compile.
  return CBwkExtract(reporter).Insert(strVideo, strKwv, strOut, nFirstFrame, nOptionWord);
}

int CMediaCaptionLayer::GetMediaInfo(const std::string& strMedia, MediaFileInfo& info) {
  return CBwkExtract::GetMediaInfo(strMedia, info);
}

std::string CMediaCaptionLayer::WhyUnreadable(const std::string& strMedia) { return WhyMovieUnreadable(strMedia); }

namespace {

// The KWV file's caption distribution packets, one a frame, as the samples of a 'c708' track.
bool CdpSamplesOfKwv(const std::string& strKwv, const MediaFileInfo& info, MovCaptionSamples& samples) {
  CKwvFile kwv;
  // Zero is success for the scan; a failure ends the job before any sample is made.
  if (kwv.OpenAndScanFile(strKwv) != 0) return false;
  int nRate = 0, nMode = 0;
  bool bHalved = false;
  if (!MediaRateWindow(info, nRate, nMode, bHalved)) return false;
  // With a halved rate two frames of the video share one frame of the KWV file, so the start is
  // halved as well: 120 becomes 60, and 121 also gives 60 because the division drops the
  // remainder.
  const int64_t first = bHalved ? info.nFirstFrame / 2 : info.nFirstFrame;
  if (kwv.SyncGetNextFrame(CTimecode(first, CKwvFile::WrittenTimeCodeMode(nRate))) < 0) return false;
  // One sample lasts one frame: at a rate of 30000/1001 the time scale is 30000 and each sample
  // lasts 1001 units, which avoids rounding.
  samples.nTimeScale = static_cast<uint32_t>(info.nRateNumerator);
  samples.nSampleDuration = static_cast<uint32_t>(info.nRateDenominator);
  const uint8_t rateByte = CCdp::FrameRateByteForVideoRate(nRate);
  CCdp padding;
  // The loop runs by the length of the video, not by what the KWV file holds, and each pass adds
  // exactly one sample. Sample n therefore belongs to frame n.
  for (int64_t f = 0; f < info.nDurationFrames; ++f) {
    kwv.NextFrame();
    // A fresh packet object for each frame, so nothing of the frame before can be taken for this
    // one.
    CCdp cdp;
    bool bFound = false;
    // The first packet in which a caption distribution packet is found wins; the frame's later
    // packets are not looked at.
    for (int i = 0; i < kwv.FramePacketCount() && !bFound; ++i)
      bFound = cdp.FindInAnc(kwv.FramePacket(i), static_cast<size_t>(kwv.FramePacketLength(i))) == 0;
    // A frame without a caption packet gets one built with no triplets. Leaving it out would move
    // every later caption one frame earlier.
    if (!bFound) {
      padding.m_nTriplets = 0;
      padding.m_nLength = padding.Build(rateByte);
      samples.cdps.emplace_back(reinterpret_cast<const char*>(padding.m_data), padding.m_nLength);
    } else {
      samples.cdps.emplace_back(reinterpret_cast<const char*>(cdp.m_data), cdp.m_nLength);
    }
  }
  kwv.CloseFile();
  return true;
}

std::string TimecodeTextOf(const MediaFileInfo& info) {
  CTimecode tc;
  bool bFound = false;
  // When no start time code can be had, the remux still gets a valid text and starts at zero.
  if (MediaStartTimecodeOf(0, info, tc, bFound) != 0) return "00:00:00:00";
  std::string text = tc.GetText();
  // Mode 1 puts a semicolon before the frames, the usual sign of drop-frame time code:
  // "01:00:00:02" becomes "01:00:00;02". The length test makes sure that index 8 is that
  // separator.
  if (tc.GetMode() == 1 && text.size() == 11) text[8] = ';';
  return text;
}

}  // namespace

// Both branches first build an uncaptioned file at strOut + ".copy" and then make strOut from it.
// Any container text other than "op1a" takes the QuickTime branch; the pointer must not be null,
// since a string_view is built from it. Returns 0 or a non-zero code.
int CMediaCaptionLayer::RunEmbedCaptionsWorkflow(const std::string& strVideo, const std::string& strKwv,
                                                   const std::string& strOut, const char* pszContainer) {
  MediaFileInfo info;
  if (const int r = CBwkExtract::GetMediaInfo(strVideo, info); r != 0) return r;
  const std::string strCopy = strOut + ".copy";
  // Deletes the intermediate file on every way out. The error_code form of remove keeps a missing
  // file from throwing inside a destructor. It holds a reference, so it must stay declared after
  // strCopy; the MXF input is declared later still and so is destroyed before the deletion.
  struct Remove {
    const std::string& path;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } cleanup{strCopy};
  if (std::string_view(pszContainer) == "op1a") {
    // MPEG-2 and DV pictures into OP1a first, then the KWV file's packets into its ANC data.
    bool bDv = false;
    // The remux must run before the request is filled, because bDv is handed to it here and then
    // decides bAcceptCdci.
    if (const int r = RemuxToMxfOp1a(strVideo, strCopy, TimecodeTextOf(info), bDv); r != 0) return r;
    CMxfFileInput in;
    if (!in.Open(strCopy)) return kMediaReadFailed;
    MxfExportRequest req;
    req.strSource = strVideo;
    req.strKwvPath = strKwv;
    req.bAcceptCdci = bDv;
    req.nNowSeconds = static_cast<int64_t>(std::time(nullptr));
    // Writes 16 random bytes, so the buffer passed in must have room for 16.
    req.newUid = [](uint8_t* out) {
      std::random_device rd;
      for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(rd());
    };
    // This call has no reporter of its own, so the export runs silently and the return code alone
    // carries the outcome.
    CSilentReporter quiet;
    CByteSink sink;
    if (!sink.SpoolTo(strOut)) return kMediaGeneralFailure;
    std::string bytes;
    // The export gathers its result in memory; the sink gets the bytes, and is saved, only after
    // the export has succeeded.
    if (ExportMxfCaptions(in, req, bytes, quiet) != 0) return kMediaGeneralFailure;
    sink.Write(bytes);
    return sink.SaveAs(strOut) ? 0 : kMediaGeneralFailure;
  }
  // QuickTime: the movie copied, then a 'c708' track of the packets.
  if (const int r = CopyMovie(strVideo, strCopy); r != 0) return r;
  MovCaptionSamples samples;
  if (!CdpSamplesOfKwv(strKwv, info, samples)) return kMediaReadFailed;
  return AddC708Track(strCopy, strOut, samples) == kMovCaptionOk ? 0 : kMediaGeneralFailure;
}

// The stream identification runs in process (media/outside/): it is always there.
bool CMediaCaptionLayer::FindMpegId(IReporter&) { return true; }

int CMediaCaptionLayer::RunMpegId(const std::string& strInput, const std::string&, MpegStreamStart& start) {
  TransportStreamInfo info;
  // On failure start is left as it was, so the caller must check the code before using it.
  if (ProbeTransportStream(strInput, info) != Ts_Ok) return kMediaOpenFailed;
  start.nHours = info.nDurationHours;
  start.nMinutes = info.nDurationMinutes;
  start.nSeconds = info.nDurationSeconds;
  const std::string text = CTransportStreamConfig().BuildConfig(info, {}, {}, {}, {}, false);
  start.strDescription.assign(text.begin(), text.end());
  return 0;
}
