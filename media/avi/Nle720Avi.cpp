// Line-21 captions in 720 x 486 AVI video for editing systems (see Nle720Avi.h).
#include "media/avi/Nle720Avi.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "codec/CCapDecoder.h"
#include "codec/CCapEncoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "codec/Line21WaveformDecoder.h"
#include "codec/Line21WaveformGenerator.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDataService.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "platform/ByteIO.h"
#include "platform/Parity.h"
#include "platform/Reporter.h"
#include "video/VideoCompressors.h"
#include "video/directshow/CDxUtilities.h"
#include "video/FfmpegHandles.h"

namespace {

constexpr int kLine = CLine21WaveformDecoder::kLineSamples;
// Sample buffers of kLine entries are filled from and drawn into whole picture rows, so the
// waveform code's line length and the picture width must be equal. The build stops if either one
// changes alone.
static_assert(kLine == kNleWidth);

// avformat_free_context does not close the output file, so that is done first. pb is still null
// when the run ended before the file was opened.
struct OutputFree {
  void operator()(AVFormatContext* p) const {
    if (p->pb) avio_closep(&p->pb);
    avformat_free_context(p);
  }
};

void Show(IReporter& reporter, const std::string& text) {
  // Batch mode too, on standard error: the reason of the run's exit code.
  reporter.Message(text, ReportIcon::Error);
}

// The source of both runs: the file, its video stream and decoder, the audio beside it.
struct NleSource {
  // Owns the streams: pVideo and pAudio point into this context and are valid only as long as it
  // lives.
  InputPtr fmt;
  CodecPtr dec;
  AVStream* pVideo = nullptr;
  // Stays null for retrieval and for files without sound; Run then passes over the audio packets.
  AVStream* pAudio = nullptr;
  int64_t nDuration = 0;  // in AV_TIME_BASE units

  // 0 or the step's code (the message shown).
  int Open(const std::string& strPath, bool bEncode, IReporter& reporter) {
    // The log level is global to the process. It is only ever lowered here, so a quieter setting
    // made elsewhere is kept.
    if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* ctx = nullptr;
    int err = avformat_open_input(&ctx, strPath.c_str(), nullptr, nullptr);
    if (err < 0) {
      CDxUtilities::ShowErrorBox(reporter, "Error: can't load input video file.", err);
      return 5;
    }
    // Ownership is taken only after a successful open, because avformat_open_input frees the
    // context itself when it fails.
    fmt.reset(ctx);
    if ((err = avformat_find_stream_info(ctx, nullptr)) < 0) {
      CDxUtilities::ShowErrorBox(reporter, "Error: can't load input video file.", err);
      return 5;
    }
    if (!CDxUtilities::FindFilterVideoOutputPin(ctx, &pVideo)) {
      CDxUtilities::ShowErrorBox(reporter, "Error: can't find the video output pin of the source filter.", 0);
      return 1;
    }
    const AVCodec* codec = avcodec_find_decoder(pVideo->codecpar->codec_id);
    // The codec is tested first because avcodec_alloc_context3 also accepts null and would return
    // a context without a decoder. The empty handle then covers both failures, and the message
    // tells them apart.
    dec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!dec) {
      CDxUtilities::ShowErrorBox(reporter, "Error: can't create a DirectX video sample grabber.",
                                 codec ? AVERROR(ENOMEM) : AVERROR_DECODER_NOT_FOUND);
      return 6;
    }
    if ((err = avcodec_parameters_to_context(dec.get(), pVideo->codecpar)) < 0 ||
        (err = avcodec_open2(dec.get(), codec, nullptr)) < 0) {
      CDxUtilities::ShowErrorBox(reporter, "Error: can't configure the DirectX video sample grabber (SetMediaType).",
                                 err);
      return 7;
    }
    const int w = pVideo->codecpar->width, h = pVideo->codecpar->height;
    if (w <= 0 || h <= 0) {
      Show(reporter, "Error: can't obtain the video file width and height information.");
      return 1;
    }
    // The size must match exactly: the caption lines are found by row number, and scaling would
    // blend or shift them. A 720x480 file is refused with its size in the message.
    if (w != kNleWidth || h != kNleHeight) {
      char size[64];
      std::snprintf(size, sizeof size, "This video file is %dx%d.", w, h);
      Show(reporter, std::string(bEncode ? "Error: can't encode captions into this file.\n\n"
                                         : "Error: can't retrieve captions from this file.\n\n") +
                         "The video file must be 720x486.\n" + size);
      return 1;
    }
    if (bEncode) CDxUtilities::FindUpstreamAudioOutputPin(ctx, pVideo, &pAudio);  // none: video only
    // A file of unknown length is taken as 20 seconds, which also keeps Progress from dividing by
    // zero.
    nDuration = ctx->duration > 0 ? ctx->duration : 20 * int64_t(AV_TIME_BASE);
    return 0;
  }

  // Every decoded frame (the last ones included) to onFrame and every packet of the audio stream to onAudio;
  // a callback's non-zero result ends the run with it.
  int Run(const std::function<int(AVFrame&)>& onFrame, const std::function<int(AVPacket&)>& onAudio) {
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!pkt || !frame) return 2;
    // Takes every picture the decoder has ready, since one packet may give none or several. The
    // frame is released before the callback's result is looked at, so an early end leaves nothing
    // held.
    auto drain = [&]() -> int {
      for (;;) {
        const int r = avcodec_receive_frame(dec.get(), frame.get());
        if (r < 0) return 0;  // wants more, ended, or a damaged picture: go on
        const int cb = onFrame(*frame);
        av_frame_unref(frame.get());
        if (cb != 0) return cb;
      }
    };
    while (av_read_frame(fmt.get(), pkt.get()) >= 0) {
      int r = 0;
      if (pkt->stream_index == pVideo->index) {
        // The result is not checked: a packet the decoder refuses costs its own pictures and the
        // run goes on. The drain after each packet keeps the decoder ready to accept the next one.
        avcodec_send_packet(dec.get(), pkt.get());
        r = drain();
      } else if (pAudio && pkt->stream_index == pAudio->index && onAudio) {
        r = onAudio(*pkt);
      }
      av_packet_unref(pkt.get());
      if (r != 0) return r;
    }
    // The null packet tells the decoder that the input has ended, so that it hands out the
    // pictures it still holds for reordering.
    avcodec_send_packet(dec.get(), nullptr);
    return drain();
  }

  // Percentage of the running time, counted from the start time of the file: 5 seconds into 20
  // gives 5000000 * 100 / 20000000 = 25. The clamp matters when the length was only assumed, as a
  // longer file then stays at 100. A frame without a timestamp reports 0.
  int Progress(const AVFrame& f) const {
    if (f.best_effort_timestamp == AV_NOPTS_VALUE) return 0;
    const int64_t t = av_rescale_q(f.best_effort_timestamp, pVideo->time_base, AV_TIME_BASE_Q) -
                      (fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time);
    return static_cast<int>(std::clamp<int64_t>(t * 100 / nDuration, 0, 100));
  }
};

// A 720 x 486 24-bit RGB picture (blue first) that decoded frames are turned into.
struct RgbPicture {
  FramePtr pic{av_frame_alloc()};
  ScalePtr scale;

  // Must succeed before From, Row or Draw is used, because it allocates the pixels they work on.
  bool Init() {
    if (!pic) return false;
    pic->format = AV_PIX_FMT_BGR24;
    pic->width = kNleWidth;
    pic->height = kNleHeight;
    return av_frame_get_buffer(pic.get(), 0) >= 0;
  }
  bool From(const AVFrame& f) {
    // sws_getCachedContext reuses the old context or frees it and makes a new one. The handle lets
    // go of it first, otherwise reset would free a context that has already been freed or is still
    // in use.
    scale.reset(sws_getCachedContext(scale.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                     kNleWidth, kNleHeight, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
    // An encoder may still refer to the pixels of the last picture, so they are made writable
    // before being overwritten.
    if (!scale || av_frame_make_writable(pic.get()) < 0) return false;
    sws_scale(scale.get(), f.data, f.linesize, 0, f.height, pic->data, pic->linesize);
    return true;
  }
  // The blue of each pixel of a picture row.
  void Row(int nRow, uint8_t* pSamples) const {
    // Rows may carry padding, so the step is linesize and not 3 * 720.
    const uint8_t* p = pic->data[0] + static_cast<ptrdiff_t>(nRow) * pic->linesize[0];
    for (int i = 0; i < kLine; ++i) pSamples[i] = p[3 * i];
  }
  // Writes the same value to blue, green and red, which gives grey pixels that Row can read back
  // from blue alone. Only the low 8 bits of a sample are kept.
  void Draw(int nRow, const int16_t* pLine) {
    uint8_t* p = pic->data[0] + static_cast<ptrdiff_t>(nRow) * pic->linesize[0];
    for (int i = 0; i < kLine; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(pLine[i] & 0xFF);
  }
};

// Field 0 uses the returned row and field 1 the row below it, so the highest allowed value is 484
// of 486 rows: 500 becomes 484 and -3 becomes 0.
int ClampRow(int nPrimaryRow) { return std::clamp(nPrimaryRow, 0, kNleHeight - 2); }

// The pair of a line, bit 7 cleared; 0, 0 when it does not decode.
void DecodePair(const CLine21WaveformDecoder& line21, const uint8_t* pSamples, uint8_t* pPair) {
  if (line21.DecodeLine(pSamples, &pPair[0], &pPair[1])) {
    // Bit 7 is the parity bit, so a received 0x94 becomes the code 0x14.
    pPair[0] &= 0x7F;
    pPair[1] &= 0x7F;
  } else {
    pPair[0] = pPair[1] = 0;
  }
}

}  // namespace

// Keeps the order of ListVideoCompressors; EncodeCC depends on it, as it treats the last entry as
// no compression.
void CNleFile::ListCompressors(std::vector<std::string>& list) {
  list.clear();
  for (const VideoCompressor& c : ListVideoCompressors("avi")) list.push_back(c.strName);
}

// Decodes the two caption rows of each picture and feeds the byte pairs to the caller's decoder,
// which the caller must have started and must end. Time advances by counting decoded frames from
// strStart, not by the timestamps in the file. Returns 0 or the code of the step that failed.
int CNleFile::RetrieveCC(const std::string& strInput, int nTimeCodeMode, const std::string& strStart, int nPrimaryRow,
                         CCapDecoder& decoder, IReporter& reporter) {
  NleSource src;
  if (const int step = src.Open(strInput, false, reporter); step != 0) return step;
  RgbPicture rgb;
  if (!rgb.Init()) return 2;
  CTimecode tc(0, nTimeCodeMode);
  // An empty start text leaves the count at frame 0.
  if (!strStart.empty()) tc.SetText(strStart);
  const int row = ClampRow(nPrimaryRow);
  const CLine21WaveformDecoder line21;
  uint8_t samples[kLine];
  reporter.ProgressStart("Retrieving...", 100);
  reporter.EscapePressed();  // a queued press does not count
  const int r = src.Run(
      [&](AVFrame& f) -> int {
        if (reporter.EscapeAbort("Abort retrieval ?")) return kNleAborted;
        if (!rgb.From(f)) return 2;
        // Both fields are delivered under the same time code, and a line that does not decode is
        // passed as 0, 0, so the decoder is called twice for each frame.
        for (int field = 0; field < 2; ++field) {
          rgb.Row(row + field, samples);
          uint8_t pair[2];
          DecodePair(line21, samples, pair);
          decoder.DecodeCaptionFileData(tc, pair, 2, field);
        }
        // Advances only after both fields; moving this into the loop would give field 1 the time
        // of the next frame.
        tc.AddSignedFrames(1);
        reporter.ProgressStep(src.Progress(f));
        return 0;
      },
      nullptr);
  reporter.ProgressEnd();
  // An abort by the user counts as success, so the captions read up to then are kept.
  return r == kNleAborted ? 0 : r;
}

// Decodes each picture, merges the captions into its two line-21 rows, compresses it and writes it
// to a new AVI file, with the audio copied as it is. The source is opened first, then the encoder,
// the streams, the file and the header, in the order the libraries need. Returns 0, kNleCancelled,
// kNleAborted or the number of the failed step.
int CNleFile::EncodeCC(NleEncodeRequest& req, IReporter& reporter) {
  NleSource src;
  if (const int step = src.Open(req.strInput, true, reporter); step != 0) return step;
  if (req.compressors.empty()) ListCompressors(req.compressors);
  const int last = static_cast<int>(req.compressors.size()) - 1;
  // The last entry stands for uncompressed video. The list must hold at least one name, since
  // std::clamp needs a lower bound not above the upper one.
  req.nCompressorIndex = std::clamp(req.nCompressorIndex, 0, last);
  if (req.pDialogs && !reporter.IsBatchMode()) {
    if (!req.pDialogs->ChooseVideoCompressor(req.compressors, req.nCompressorIndex)) return kNleCancelled;
    // The dialog writes the index, so it is brought into range again before it is used.
    req.nCompressorIndex = std::clamp(req.nCompressorIndex, 0, last);
  }
  const bool bCompressor = req.nCompressorIndex != last;
  const std::vector<VideoCompressor> known = ListVideoCompressors("avi");
  const AVCodec* codec = nullptr;
  if (bCompressor) {
    // Matched by name and not by index, because the caller may have supplied a list of its own. A
    // name without a match leaves codec null and ends in step 10.
    for (const VideoCompressor& c : known) {
      if (c.strName == req.compressors[req.nCompressorIndex]) codec = avcodec_find_encoder_by_name(c.strEncoder.c_str());
    }
  } else {
    codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
  }
  static const char kCompressorFailed[] =
      "Error: can't initialize the DirectX video compressor.\n\n"
      "The input file format may not be compatible with the selected video compressor.\n\n"
      "Some compressors (like Windows Media encoders or DRM-enabled encoders)\n"
      "cannot be used without appropriate licensing.";
  if (!codec) {
    CDxUtilities::ShowErrorBox(reporter, kCompressorFailed, AVERROR_ENCODER_NOT_FOUND);
    return 10;
  }
  // The average rate is preferred, then the stream's base rate; if neither is usable, 30000/1001
  // is assumed.
  AVRational rate = src.pVideo->avg_frame_rate.num > 0 ? src.pVideo->avg_frame_rate : src.pVideo->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30000, 1001};
  CodecPtr enc(avcodec_alloc_context3(codec));
  if (!enc) {
    CDxUtilities::ShowErrorBox(reporter, kCompressorFailed, AVERROR(ENOMEM));
    return 10;
  }
  // A compressor gets the format from its list that is closest to BGR24, or YUV420P when it
  // publishes no list. Uncompressed output stays BGR24 and needs no second conversion.
  const AVPixelFormat encFormat =
      bCompressor ? (codec->pix_fmts ? avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr)
                                     : AV_PIX_FMT_YUV420P)
                  : AV_PIX_FMT_BGR24;
  enc->width = kNleWidth;
  enc->height = kNleHeight;
  enc->pix_fmt = encFormat;
  // One tick is one frame, 1001/30000 of a second at 30000/1001, so the timestamps set below are
  // frame numbers.
  enc->time_base = av_inv_q(rate);
  enc->framerate = rate;
  enc->sample_aspect_ratio = src.dec->sample_aspect_ratio;

  AVFormatContext* rawMux = nullptr;
  int err = avformat_alloc_output_context2(&rawMux, nullptr, "avi", req.strOutput.c_str());
  static const char kWriterFailed[] = "Error: can't setup a DirectX file writer for the specified video output file.";
  if (err < 0 || !rawMux) {
    CDxUtilities::ShowErrorBox(reporter, kWriterFailed, err);
    return 8;
  }
  std::unique_ptr<AVFormatContext, OutputFree> mux(rawMux);
  // Must be set before the encoder is opened, because opening it creates the header data that this
  // flag moves out of the packets.
  if (mux->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((err = avcodec_open2(enc.get(), codec, nullptr)) < 0) {
    CDxUtilities::ShowErrorBox(reporter, kCompressorFailed, err);
    return 10;
  }
  AVStream* vout = avformat_new_stream(mux.get(), nullptr);
  // Copied after the encoder was opened, so that its header data reaches the stream as well.
  if (!vout || (err = avcodec_parameters_from_context(vout->codecpar, enc.get())) < 0) {
    CDxUtilities::ShowErrorBox(reporter, kWriterFailed, vout ? err : AVERROR(ENOMEM));
    return 8;
  }
  vout->time_base = enc->time_base;
  vout->avg_frame_rate = rate;
  AVStream* aout = nullptr;
  if (src.pAudio) {
    aout = avformat_new_stream(mux.get(), nullptr);
    if (!aout || (err = avcodec_parameters_copy(aout->codecpar, src.pAudio->codecpar)) < 0 ||
        avformat_query_codec(mux->oformat, src.pAudio->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
      CDxUtilities::ShowErrorBox(reporter, "Error: can't connect the audio from the source filter to the file writer.",
                                 aout && err < 0 ? err : AVERROR_MUXER_NOT_FOUND);
      return 18;
    }
    // The tag belongs to the source's container and may not suit AVI; zero lets the muxer choose
    // its own.
    aout->codecpar->codec_tag = 0;
    aout->time_base = src.pAudio->time_base;
  }
  // Full interleaving within a second.
  mux->max_interleave_delta = AV_TIME_BASE;
  // The file is opened only once the encoder and the streams are ready, so the failures above do
  // not create or overwrite it.
  if ((err = avio_open(&mux->pb, req.strOutput.c_str(), AVIO_FLAG_WRITE)) < 0) {
    CDxUtilities::ShowErrorBox(reporter, kWriterFailed, err);
    return 8;
  }
  if ((err = avformat_write_header(mux.get(), nullptr)) < 0) {
    CDxUtilities::ShowErrorBox(reporter,
                               bCompressor ? "Error: can't connect the the selected video compressor to the file "
                                             "writer.\n\nThe selected compressor may not be compatible with this "
                                             "content.\n\n."
                                           : "Error: can't connect the the video sample grabber to the file "
                                             "writer.\n\nThe input file format may not be compatible withthis content.",
                               err);
    return bCompressor ? 14 : 30;
  }

  RgbPicture rgb;
  FramePtr encPic(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  ScalePtr toEnc;
  if (!rgb.Init() || !encPic || !pkt) return 2;
  // The second picture is set up only when the encoder wants something other than BGR24; toEnc
  // stays empty otherwise and serves as the flag for that below.
  if (encFormat != AV_PIX_FMT_BGR24) {
    encPic->format = encFormat;
    encPic->width = kNleWidth;
    encPic->height = kNleHeight;
    toEnc.reset(sws_getContext(kNleWidth, kNleHeight, AV_PIX_FMT_BGR24, kNleWidth, kNleHeight, encFormat, SWS_POINT,
                               nullptr, nullptr, nullptr));
    if (!toEnc || av_frame_get_buffer(encPic.get(), 0) < 0) return 2;
  }

  const int row = ClampRow(req.nPrimaryRow);
  CLine21WaveformGenerator gen[2];
  int16_t lines[2][kLine];
  // The run-in is the same in every frame, so it is drawn once per field. The lines live through
  // the whole run and only their data bits are redrawn.
  for (int f = 0; f < 2; ++f) gen[f].GenerateRunIn(lines[f], 0, 127, req.nStartColumn);
  uint8_t lastPair[2][2] = {{0x80, 0x80}, {0x80, 0x80}};
  // Needed because lastPair starts as the null pair with parity, 0x80 0x80: a first frame without
  // captions would compare equal and go out with a run-in but no data bits.
  bool bDrawn[2] = {false, false};  // the first frame draws its bits, null pairs too
  CCapEncoder encoder;
  const CLine21WaveformDecoder line21;
  uint8_t samples[kLine];
  uint32_t nFrame = req.nFirstFrame;
  int64_t lastPts = AV_NOPTS_VALUE;
  static const char kStartFailed[] = "Error: can't start the subtitling process.";

  // Writes all packets the encoder has ready. EAGAIN only means that it wants another picture, so
  // it ends the loop as success; other errors are returned as negative codes.
  auto writePackets = [&]() -> int {
    for (;;) {
      const int r = avcodec_receive_packet(enc.get(), pkt.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      // Writing the header may have changed the stream's time base, so the encoder's ticks are
      // converted for every packet.
      av_packet_rescale_ts(pkt.get(), enc->time_base, vout->time_base);
      pkt->stream_index = vout->index;
      // This call takes over the packet's data and leaves pkt blank, so no unref is needed before
      // the next round.
      if (const int w = av_interleaved_write_frame(mux.get(), pkt.get()); w < 0) return w;
    }
  };
  int nLibError = 0;
  reporter.ProgressStart("Exporting", 100);
  reporter.EscapePressed();  // a queued press does not count
  int result = src.Run(
      [&](AVFrame& f) -> int {
        if (reporter.EscapeAbort("Abort encode captions into video file ?")) return kNleAborted;
        if (!rgb.From(f)) return 2;
        uint8_t pairs[2][2];
        for (int field = 0; field < 2; ++field) {
          rgb.Row(row + field, samples);
          DecodePair(line21, samples, pairs[field]);
          // The pair already in the picture is read first and handed to the merge together with
          // the frame number, so existing data is an input and is not simply painted over.
          if (req.pCache) encoder.MergePair(nFrame, field, &pairs[field][0], &pairs[field][1], *req.pCache);
          // DecodePair cleared bit 7, so parity is put back after the merge: 0x14 has two bits set
          // and becomes 0x94, and 0x00 becomes 0x80.
          pairs[field][0] = OddParity(pairs[field][0]);
          pairs[field][1] = OddParity(pairs[field][1]);
        }
        for (int field = 0; field < 2; ++field) {
          // The data bits are generated again only when the pair of this field differs from the
          // one last drawn.
          if (!bDrawn[field] || pairs[field][0] != lastPair[field][0] || pairs[field][1] != lastPair[field][1]) {
            bDrawn[field] = true;
            gen[field].GenerateDataBits(lines[field], pairs[field][0], pairs[field][1]);
            lastPair[field][0] = pairs[field][0];
            lastPair[field][1] = pairs[field][1];
          }
          // Drawn for every frame even when the pair is unchanged, because From has just
          // overwritten the rows with the source picture.
          rgb.Draw(row + field, lines[field]);
        }
        AVFrame* out = rgb.pic.get();
        if (toEnc) {
          // The encoder may still hold the previous picture, so its pixels must not be overwritten
          // in place.
          if (av_frame_make_writable(encPic.get()) < 0) return 2;
          sws_scale(toEnc.get(), rgb.pic->data, rgb.pic->linesize, 0, kNleHeight, encPic->data, encPic->linesize);
          out = encPic.get();
        }
        // The source's timing, in frames of the output.
        int64_t pts = f.best_effort_timestamp != AV_NOPTS_VALUE
                          ? av_rescale_q(f.best_effort_timestamp, src.pVideo->time_base, enc->time_base)
                          : (lastPts == AV_NOPTS_VALUE ? 0 : lastPts + 1);
        // The muxer needs rising timestamps. If rounding gives 7 twice, the second frame becomes
        // 8.
        if (lastPts != AV_NOPTS_VALUE && pts <= lastPts) pts = lastPts + 1;
        lastPts = pts;
        out->pts = pts;
        // A picture need not give a packet at once, so every packet that is ready is written after
        // each send. A failure of either call leaves its code in nLibError for the message after
        // the run.
        if ((nLibError = avcodec_send_frame(enc.get(), out)) < 0 || (nLibError = writePackets()) < 0) return 22;
        // Counts decoded pictures; it is both the key into the caption cache and the proof, after
        // the run, that at least one picture was processed.
        ++nFrame;
        reporter.ProgressStep(src.Progress(f));
        return 0;
      },
      [&](AVPacket& a) -> int {
        // Audio is not decoded, so only its timing and stream number are adapted. The byte
        // position in the source means nothing in the new file and is set to -1, unknown.
        av_packet_rescale_ts(&a, src.pAudio->time_base, aout->time_base);
        a.stream_index = aout->index;
        a.pos = -1;
        return (nLibError = av_interleaved_write_frame(mux.get(), &a)) < 0 ? 22 : 0;
      });
  if (result == 0) {
    // The null frame makes the encoder release the pictures it holds back; without it the end of
    // the video could be missing.
    avcodec_send_frame(enc.get(), nullptr);
    if ((nLibError = writePackets()) < 0) result = 22;
  }
  // The trailer completes the AVI index and sizes, so it comes after the last packet and only when
  // everything before it succeeded.
  if (result == 0 && (nLibError = av_write_trailer(mux.get())) < 0) result = 22;
  reporter.ProgressEnd();
  if (result == 22) CDxUtilities::ShowErrorBox(reporter, kStartFailed, nLibError);
  if (result == 0 && nFrame == req.nFirstFrame) {
    CDxUtilities::ShowErrorBox(reporter, kStartFailed, AVERROR_INVALIDDATA);  // not one frame decoded
    result = 22;
  }
  return result;
}

// Pictures go through RetrieveCC to the decoder, from there to the row writer, and from that into
// the document. The document's time code mode is used for the decoder and the frame count alike.
int LoadNleAviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  const int nMode = doc.GetTimeCodeMode();
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, nMode);
  const int service = options.ImportService;
  // Services 1 to 3 select one bit each, so 2 gives 1 << 2 = 4; any other value falls back to bit
  // 0.
  decoder.SetOptions(service >= 1 && service <= 3 ? 1u << service : 1u, false, false, false, false, false);
  decoder.BeginDecoding();
  const int r = CNleFile::RetrieveCC(options.ImportFile, nMode, options.ImportStartTimeCode,
                                     options.NleImportPrimaryRow, decoder, ctx.Reporter());
  // Ends the decoding on failure too, before the result is looked at.
  decoder.EndDecoding();
  return r == 0 ? 0 : kErrImportFailed;
}

// Encodes the document into a caption cache, then has EncodeCC merge that cache into a copy of the
// input video and hands the finished file to the sink.
int SaveNleAviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  CCaptionCache cache;
  CCaptionControl own;
  // The service of the context is used when there is one, otherwise a local one that lives as long
  // as this call.
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  const int built = service.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter);
  // A document that gives no caption data is turned away here, before the output path is set up or
  // the video opened.
  if (built == kFormatNoOutput || (built == 0 && cache.IsEmpty())) return kErrFormatNoRows;
  if (built != 0) return built;
  CSinkOutputPath out(sink, ctx.strTempFolder);
  if (!out.Ready()) {
    Show(reporter, "Error: can't setup a DirectX file writer for the specified video output file.\n\n" + out.Error());
    return kErrFormatOutputFile;
  }
  NleEncodeRequest req;
  req.strInput = options.ExportInputFile;
  req.strOutput = out.Path();
  req.pCache = &cache;
  if (doc.m_video.m_bMovieOffsetSet) {
    CTimecode start(0, doc.GetTimeCodeMode());
    // Frame 0 of the video stands at the movie offset in caption time: 01:00:00:00 at 30 frames a
    // second without drop is frame 108000. An offset that does not parse leaves nFirstFrame at its
    // default.
    if (start.SetText(doc.m_video.m_strMovieOffset)) req.nFirstFrame = static_cast<uint32_t>(start.GetFrames());
  }
  req.nPrimaryRow = options.NlePrimaryRow;
  req.nStartColumn = options.NleStartColumn;
  CNleFile::ListCompressors(req.compressors);
  // Starts on the last entry, so without a dialog, as in batch mode, the video is written
  // uncompressed.
  req.nCompressorIndex = static_cast<int>(req.compressors.size()) - 1;
  req.pDialogs = ctx.pDialogs;
  const int r = CNleFile::EncodeCC(req, reporter);
  // Cancelling and aborting are not errors: the caller learns that there is no output, and the
  // unfinished file is not passed on through Finish.
  if (r == kNleCancelled || r == kNleAborted) return kFormatNoOutput;
  if (r != 0) return kErrExportFailed;
  // EncodeCC has returned by now, so its muxer has closed the file and all of its bytes are
  // written.
  if (!out.Finish()) {
    Show(reporter, "Error: can't setup a DirectX file writer for the specified video output file.\n\n" + out.Error());
    return kErrFormatOutputFile;
  }
  return 0;
}
