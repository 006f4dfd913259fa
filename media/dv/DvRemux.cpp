// Stream copies between DV containers (see DvRemux.h).
#include "media/dv/DvRemux.h"

#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Copies DV video and 16-bit PCM sound packet by packet from one container to another with
// libavformat, without decoding. Both public functions go through Copy, which opens the input,
// maps its streams to new output streams, then writes header, packets and trailer in that order.
// The two closers free the contexts on every return from Copy.
struct InputCloser {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
// Freeing the context does not close its file, so that comes first; pb is still null when Copy
// fails before avio_open.
struct OutputCloser {
  void operator()(AVFormatContext* p) const {
    if (p->pb) avio_closep(&p->pb);
    avformat_free_context(p);
  }
};

std::string AvError(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// Copies the DV video stream and, when the output takes it, each sound stream of strIn into strOut.
bool Copy(const std::string& strIn, const char* pszInFormat, const std::string& strOut, const char* pszOutFormat,
          std::string* pError) {
  // Returns false so that a failing step can report and leave in one statement.
  auto fail = [&](const std::string& why) {
    if (pError) *pError = why;
    return false;
  };
  AVFormatContext* raw = nullptr;
  const AVInputFormat* inFmt = pszInFormat ? av_find_input_format(pszInFormat) : nullptr;
  int err = avformat_open_input(&raw, strIn.c_str(), inFmt, nullptr);
  if (err < 0) return fail("cannot open " + strIn + ": " + AvError(err));
  // Owned only from here on, because a failed avformat_open_input frees the context itself.
  std::unique_ptr<AVFormatContext, InputCloser> in(raw);
  if ((err = avformat_find_stream_info(in.get(), nullptr)) < 0) return fail("cannot read " + strIn + ": " + AvError(err));
  AVFormatContext* rawOut = nullptr;
  if ((err = avformat_alloc_output_context2(&rawOut, nullptr, pszOutFormat, strOut.c_str())) < 0 || !rawOut)
    return fail("cannot make the output: " + AvError(err));
  std::unique_ptr<AVFormatContext, OutputCloser> out(rawOut);
  // Input stream index to output index; -1 marks a stream whose packets are dropped.
  std::vector<int> map(in->nb_streams, -1);
  bool bVideo = false;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVCodecParameters* par = in->streams[i]->codecpar;
    const bool bDv = par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_DVVIDEO;
    const bool bSound = par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id == AV_CODEC_ID_PCM_S16LE;
    if (!bDv && !bSound) continue;
    if (bDv && bVideo) continue;
    AVStream* s = avformat_new_stream(out.get(), nullptr);
    if (!s || avcodec_parameters_copy(s->codecpar, par) < 0) return fail("cannot copy a stream");
    // The tag belongs to the input container; 0 lets the output format choose its own.
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
    map[i] = s->index;
    bVideo = bVideo || bDv;
  }
  // Checked before avio_open, so an input without DV video creates no output file.
  if (!bVideo) return fail("no DV video in " + strIn);
  if ((err = avio_open(&out->pb, strOut.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail("cannot create " + strOut + ": " + AvError(err));
  if ((err = avformat_write_header(out.get(), nullptr)) < 0) return fail("cannot start the output: " + AvError(err));
  AVPacket* pkt = av_packet_alloc();
  bool ok = pkt != nullptr;
  while (ok && av_read_frame(in.get(), pkt) >= 0) {
    // A demuxer may add streams while reading, so an index can lie beyond the map.
    const int to = pkt->stream_index < static_cast<int>(map.size()) ? map[static_cast<size_t>(pkt->stream_index)] : -1;
    if (to >= 0) {
      // Writing the header may have changed the output time base, so the one now in the stream is
      // used, not the one set above.
      av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base, out->streams[to]->time_base);
      pkt->stream_index = to;
      pkt->pos = -1;
      if ((err = av_interleaved_write_frame(out.get(), pkt)) < 0) {
        ok = false;
        fail("cannot write: " + AvError(err));
      }
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  // The trailer is tried even after a failed write, but its error does not replace the earlier
  // one.
  if (av_write_trailer(out.get()) < 0 && ok) ok = fail("cannot finish the output");
  return ok;
}

}  // namespace

bool RemuxDvToAvi(const std::string& strDv, const std::string& strAvi, std::string* pError) {
  // The AVI takes its final name only once complete. The format is named in the call because
  // ".part" would not tell it.
  const std::string tmp = strAvi + ".part";
  if (!Copy(strDv, "dv", tmp, "avi", pError)) {
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), strAvi.c_str()) != 0) {
    std::remove(tmp.c_str());
    if (pError) *pError = "cannot rename the output to " + strAvi;
    return false;
  }
  return true;
}

// With no input format given, libavformat detects the container; the output is written straight to
// strDv.
bool RemuxToRawDv(const std::string& strIn, const std::string& strDv, std::string* pError) {
  return Copy(strIn, nullptr, strDv, "dv", pError);
}
