// The media workflows (see MediaWorkflows.h).
#include "media/outside/MediaWorkflows.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "formats/common/DecimalText.h"
#include "media/outside/BwkMedia.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "video/FfmpegScale.h"

namespace fs = std::filesystem;

// Scores a video's pictures for shot changes and copies media streams into new containers without
// re-encoding. Shot detection decodes the video into an XML file of motion scores when none is
// there or the one there is older, then reads that file back and turns runs of high scores into
// list entries. The threshold is applied on reading, so another threshold needs no new decode.
// Both remuxes go through one copy loop, which takes a function that picks the streams and deletes
// an output it could not finish.
std::string ToUtf8String(std::u16string_view text) { return Utf16ToUtf8(text); }

// The replacement starts after the last slash, so dots in folder names stay: "/a.b/clip.v1.mov"
// gives "/a.b/clip_v1_mov.xml", in the video's own folder.
std::string ShotChangeXmlPath(const std::string& strVideo) {
  const size_t slash = strVideo.find_last_of('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  std::string path = strVideo;
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(nameAt), path.end(), '.', '_');
  return path + ".xml";
}

// Scores 0, 12, 15, 3 at a threshold of 10 append {1, 1, 2}: the run opens at index 1 and the 3 at
// index 3 closes it.
void ReadShotChangeXml(std::string_view bytes, double dThreshold, std::vector<ShotChangeItem>& out,
                       const std::function<void(size_t)>& step) {
  static constexpr std::string_view kKey = "<PROPERTIES MOTION";
  int32_t nIndex = 0;
  int32_t nRunStart = -1;
  std::string element;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t close = bytes.find('>', at);
    // With no ">" left, the rest of the bytes is the last element, which also moves the position
    // to the end and stops the loop.
    const size_t end = close == std::string_view::npos ? bytes.size() : close + 1;
    element.assign(bytes.substr(at, end - at));
    at = end;
    if (step) step(at);
    for (char& c : element) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t key = element.find(kKey);
    if (key == std::string::npos) continue;
    std::string number;
    // Skips the equals sign and the quotes, so ="12.345"/> yields 12.345.
    for (size_t i = key + kKey.size(); i < element.size() && element[i] != '>'; ++i)
      if ((element[i] >= '0' && element[i] <= '9') || element[i] == '.') number.push_back(element[i]);
    // An element without a number leaves the index alone, so positions count scored elements and
    // not tags.
    if (number.empty()) continue;
    const double motion = ParseUnsignedDecimal(number);
    if (nRunStart < 0 && motion >= dThreshold) {
      nRunStart = nIndex;
    } else if (nRunStart >= 0 && motion < dThreshold) {
      out.push_back({1, nRunStart, nIndex - 1});
      nRunStart = -1;
    }
    ++nIndex;
  }
}

// The scores are written as the frames are decoded; the closing tag and SaveAs come only after the
// input was read to its end.
int AnalyseShotChanges(const std::string& strVideo, const std::string& strXml, IReporter* pReporter,
                       std::string& strWhy) {
  CBwkMediaInput in;
  if (in.Open(strVideo) != 0 || in.VideoIndex() < 0) {
    strWhy = "The video file could not be opened.";
    return -1;
  }
  AVStream* st = in.Format()->streams[in.VideoIndex()];
  CBwkDecoder dec;
  if (dec.Open(st) != 0) {
    strWhy = "The video's codec is not supported.";
    return -1;
  }
  CByteSink sink;
  if (!sink.SpoolTo(strXml, &strWhy)) return -1;
  sink.Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SHOTCHANGEANALYSIS>\n");
  CScaledPicture gray;
  std::vector<uint8_t> luma, previous;
  double prevMafd = 0;
  int64_t nFrame = 0;
  // At least 1, because the progress percentage divides by it.
  const int64_t nTotal = std::max<int64_t>(in.Info().nDurationFrames, 1);
  const bool bBar = pReporter && pReporter->BeginProgress(0, 100, 232);
  // Runs once per decoded frame. A frame that cannot be converted still writes a line, with score
  // 0, so the element index stays equal to the frame number.
  auto take = [&](AVFrame* f) {
    const int w = f->width, h = f->height;
    double score = 0;
    if (w > 0 && h > 0 && gray.Convert(f, w, h, AV_PIX_FMT_GRAY8, SWS_POINT)) {
      luma.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
      gray.CopyTo(luma.data(), w);
      // The first frame, and one whose size differs from the frame before, has nothing to compare
      // with and scores 0.
      if (previous.size() == luma.size()) {
        uint64_t sad = 0;
        for (size_t i = 0; i < luma.size(); ++i) sad += static_cast<uint64_t>(std::abs(luma[i] - previous[i]));
        const double mafd = static_cast<double>(sad) * 100.0 / static_cast<double>(luma.size()) / 256.0;
        // Steady motion scores low and a sudden jump high. A difference of 40 after one of 2
        // scores min(40, 38) = 38; another 40 right after it scores min(40, 0) = 0.
        score = std::clamp(std::min(mafd, std::fabs(mafd - prevMafd)), 0.0, 100.0);
        prevMafd = mafd;
      }
      // The current luma becomes the reference for the next frame, and the old buffer is reused by
      // the next resize.
      previous.swap(luma);
    }
    // 96 bytes are enough: the fixed text is 48 characters, the index at most 20 and a score up to
    // 100.000 takes 7.
    char line[96];
    std::snprintf(line, sizeof line, "<FRAME INDEX=\"%lld\"><PROPERTIES MOTION=\"%.3f\"/></FRAME>\n",
                  static_cast<long long>(nFrame), score);
    sink.Write(line);
    ++nFrame;
    if (bBar) pReporter->StepProgress(static_cast<int>(std::min<int64_t>(nFrame * 100 / nTotal, 100)));
  };
  AVPacket* pkt = av_packet_alloc();
  // Without a packet the loop is skipped, and -1 is not AVERROR_EOF, so the check below reports
  // the failure.
  int nRead = pkt ? 0 : -1;
  while (pkt && (nRead = av_read_frame(in.Format(), pkt)) >= 0) {
    if (pkt->stream_index == in.VideoIndex()) dec.Send(pkt, take);
    av_packet_unref(pkt);
  }
  // Frames the decoder still holds back must be scored before the closing tag is written.
  dec.Send(nullptr, take);
  av_packet_free(&pkt);
  if (bBar) pReporter->EndProgress();
  if (nRead != AVERROR_EOF) {
    strWhy = "The video file could not be read.";
    return -1;
  }
  sink.Write("</SHOTCHANGEANALYSIS>\n");
  return sink.SaveAs(strXml, &strWhy) ? 0 : -1;
}

int DetectShotChangesTarnel(double dThreshold, const std::string& strVideo, CShotChangeList& list,
                            IReporter& reporter) {
  if (strVideo.empty()) return -1;
  const std::string xml = ShotChangeXmlPath(strVideo);
  std::error_code ec;
  const bool bHave = fs::exists(xml, ec);
  // A cache made before the video was changed describes another video.
  const bool bStale = bHave && fs::exists(strVideo, ec) && fs::last_write_time(xml, ec) < fs::last_write_time(strVideo, ec);
  if (!bHave || bStale) {
    std::string why;
    if (AnalyseShotChanges(strVideo, xml, &reporter, why) != 0) {
      char text[1024];
      std::snprintf(text, sizeof text,
                    "Error finding shot changes:\n\nError code = %d\n\nError Message = %s\n\nError Details = %s", -1,
                    "The analysis failed.", why.c_str());
      reporter.Message(text, ReportIcon::Error);
    }
    // The file decides here, not the result of the analysis: -2 is returned when there is nothing
    // to read.
    if (!fs::exists(xml, ec)) return -2;
  }
  std::string bytes;
  std::FILE* f = std::fopen(xml.c_str(), "rb");
  if (!f) {
    // The text is copied at once, since later library calls may change errno.
    const std::string err = std::strerror(errno);
    reporter.Message("Error opening scene change info file\n\n" + xml + "\n\n" + err, ReportIcon::Error);
    return -3;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  const bool bBar = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)) + 1, 232);
  std::vector<ShotChangeItem> items;
  ReadShotChangeXml(bytes, dThreshold, items, [&](size_t at) {
    if (bBar) reporter.StepProgress(static_cast<int>(std::min<size_t>(at, INT32_MAX)));
  });
  // Entries are added after those already in the list; the early returns above leave the list as
  // it was.
  for (const ShotChangeItem& item : items) list.Append(item);
  if (bBar) reporter.EndProgress();
  return 0;
}

namespace {

// Copies the chosen streams of an input into a new file of the named muxer; the keep function picks the
// streams and may set the output's metadata. 0 or a result code (10, 20, 200).
int CopyStreams(const std::string& strIn, const std::string& strOut, const char* pszMuxer,
                const std::function<bool(const AVStream*)>& keep, const std::string& strTimecode) {
  CBwkMediaInput in;
  if (in.Open(strIn) != 0) return 10;
  if (in.VideoIndex() < 0) return 20;
  AVFormatContext* src = in.Format();
  AVFormatContext* dst = nullptr;
  if (avformat_alloc_output_context2(&dst, nullptr, pszMuxer, strOut.c_str()) < 0 || !dst) return 200;
  bool bDone = false;
  // Cleans up on each return from here on: closes the file, frees the context, then deletes the
  // output unless bDone was set. It holds bDone by reference, so it sees the value at the time of
  // the return.
  struct Closer {
    AVFormatContext* p;
    const std::string& path;
    bool& bDone;
    ~Closer() {
      if (p->pb) avio_closep(&p->pb);
      avformat_free_context(p);
      if (!bDone) {
        std::error_code ec;
        fs::remove(path, ec);
      }
    }
  } closer{dst, strOut, bDone};
  // Input stream index to output stream index, -1 for a stream left out.
  std::vector<int> map(src->nb_streams, -1);
  for (unsigned i = 0; i < src->nb_streams; ++i) {
    const AVStream* st = src->streams[i];
    // Asked once per input stream in index order, which a keep function with its own state relies
    // on.
    if (!keep(st)) continue;
    AVStream* o = avformat_new_stream(dst, nullptr);
    if (!o || avcodec_parameters_copy(o->codecpar, st->codecpar) < 0) return 200;
    // The tag belongs to the source container; 0 lets the new muxer choose its own.
    o->codecpar->codec_tag = 0;
    // Picture streams count in frames (the OP1a muxer takes no other time base for its edit rate).
    o->time_base = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->avg_frame_rate.num > 0
                       ? av_inv_q(st->avg_frame_rate)
                       : st->time_base;
    o->avg_frame_rate = st->avg_frame_rate;
    o->r_frame_rate = st->r_frame_rate;
    av_dict_copy(&o->metadata, st->metadata, 0);
    map[i] = o->index;
  }
  // Metadata has to be in place before the header is written.
  if (!strTimecode.empty()) av_dict_set(&dst->metadata, "timecode", strTimecode.c_str(), 0);
  if (avio_open(&dst->pb, strOut.c_str(), AVIO_FLAG_WRITE) < 0) return 200;
  if (avformat_write_header(dst, nullptr) < 0) return 200;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return 200;
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> hold(pkt, [](AVPacket* p) { av_packet_free(&p); });
  // Raw picture streams carry no timestamps: each packet then follows the one before by its duration.
  std::vector<int64_t> nextDts(src->nb_streams, AV_NOPTS_VALUE);
  int nRead;
  while ((nRead = av_read_frame(src, pkt)) >= 0) {
    const int idx = pkt->stream_index;
    // The size check also covers streams the demultiplexer adds while reading, after the map was
    // made.
    if (idx < 0 || idx >= static_cast<int>(map.size()) || map[static_cast<size_t>(idx)] < 0) {
      av_packet_unref(pkt);
      continue;
    }
    const AVStream* ist = src->streams[idx];
    int64_t duration = pkt->duration;
    // One frame's length in the stream's ticks: at 25 frames a second and a time base of 1/90000
    // that is 3600.
    if (duration <= 0 && ist->avg_frame_rate.num > 0)
      duration = av_rescale_q(1, av_inv_q(ist->avg_frame_rate), ist->time_base);
    if (pkt->dts == AV_NOPTS_VALUE) pkt->dts = nextDts[static_cast<size_t>(idx)] != AV_NOPTS_VALUE ? nextDts[static_cast<size_t>(idx)] : 0;
    if (pkt->pts == AV_NOPTS_VALUE) pkt->pts = pkt->dts;
    if (pkt->duration <= 0) pkt->duration = duration;
    // Advances by at least 1, so filled-in timestamps keep rising even when no duration is known.
    nextDts[static_cast<size_t>(idx)] = pkt->dts + std::max<int64_t>(duration, 1);
    AVStream* ost = dst->streams[map[static_cast<size_t>(idx)]];
    // Writing the header may change a stream's time base, so it is read from the output stream
    // here and not remembered from the setup.
    av_packet_rescale_ts(pkt, src->streams[idx]->time_base, ost->time_base);
    pkt->stream_index = ost->index;
    pkt->pos = -1;
    // This call takes over the packet's reference and leaves it blank, so no unref is needed
    // before the next read.
    if (av_interleaved_write_frame(dst, pkt) < 0) return 200;
  }
  if (nRead != AVERROR_EOF) return 200;
  // Closing belongs to the test because buffered bytes may fail to be written only then. It also
  // nulls the pointer, so the closer does not close the file twice.
  if (av_write_trailer(dst) < 0 || avio_closep(&dst->pb) < 0) return 200;
  bDone = true;
  return 0;
}

}  // namespace

// The codec is checked before any output is created. The probe has its own scope, so it is closed
// before CopyStreams opens the input again.
int RemuxToMxfOp1a(const std::string& strVideo, const std::string& strOut, const std::string& strTimecode,
                   bool& bDv) {
  bDv = false;
  {
    CBwkMediaInput probe;
    if (probe.Open(strVideo) != 0) return 10;
    if (probe.VideoIndex() < 0) return 20;
    const AVCodecID id = probe.Format()->streams[probe.VideoIndex()]->codecpar->codec_id;
    if (id != AV_CODEC_ID_MPEG2VIDEO && id != AV_CODEC_ID_DVVIDEO) return 20;
    bDv = id == AV_CODEC_ID_DVVIDEO;
  }
  // Lets the first matching picture stream through and refuses later ones.
  bool bVideo = false;
  return CopyStreams(
      strVideo, strOut, "mxf",
      [&bVideo](const AVStream* st) {
        const AVCodecID id = st->codecpar->codec_id;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !bVideo &&
            (id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_DVVIDEO)) {
          bVideo = true;
          return true;
        }
        // The OP1a muxer carries uncompressed sound only; other sound is left out.
        return st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
               (id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S24LE) && st->codecpar->sample_rate == 48000;
      },
      strTimecode);
}

// Streams other than picture and sound, such as subtitles and data, are left out.
int CopyMovie(const std::string& strVideo, const std::string& strOut) {
  return CopyStreams(
      strVideo, strOut, "mov",
      [](const AVStream* st) {
        return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO || st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
      },
      {});
}
