// Line-21 captions in the picture of MPEG-2 video (see Mpeg422Captions.h).
#include "media/outside/Mpeg422Captions.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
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
#include "document/CaptionEmbedSettings.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "formats/common/CPrivateTempFolder.h"
#include "media/outside/FileBufstream.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Parity.h"
#include "platform/Reporter.h"
#include "video/FfmpegHandles.h"

namespace {

// Reads line-21 caption waveforms out of two picture rows of a video and draws them back in.
// Source decodes the file and hands frames and sound packets to callbacks, whose non-zero result
// stops the run. On import, the byte pairs found in each frame go to a caption decoder that fills
// the document. On export, each frame is scaled, its pairs are merged with the caption cache and
// redrawn, and the picture is encoded as MPEG-2 beside the copied sound. That stream is built in a
// temporary file and reaches the sink when the whole run has succeeded.
constexpr int kLine = CLine21WaveformDecoder::kLineSamples;


void Show(IReporter& reporter, const std::string& text) {
  if (reporter.IsBatchMode()) reporter.Log(text);
  else reporter.Message(text, ReportIcon::Error);
}

// The decoding side of a run: the file, its video decoder and its first audio stream.
struct Source {
  InputPtr fmt;
  CodecPtr dec;
  // A missing video stream makes Open fail, while a negative nAudio is normal and means the file
  // has no sound to copy.
  int nVideo = -1, nAudio = -1;

  // "" or the failure's text.
  std::string Open(const std::string& strPath) {
    // The log level is global to the process; it is made quieter here but never more verbose.
    if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* ctx = nullptr;
    // A pipe or a device is refused before the demultiplexer opens it: opening a pipe waits for a writer.
    if (std::string why; !CheckRegularFile(strPath, &why)) return "Error opening input file.\n\n" + strPath + ": " + why;
    if (avformat_open_input(&ctx, strPath.c_str(), nullptr, nullptr) < 0) return "Error opening input file.\n\n" + strPath;
    // The handle takes the context after a successful open, because avformat_open_input frees it
    // itself on failure.
    fmt.reset(ctx);
    if (avformat_find_stream_info(ctx, nullptr) < 0) return "Error opening input file.\n\n" + strPath;
    const AVCodec* codec = nullptr;
    nVideo = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (nVideo < 0 || !codec) return "No video stream found in input file.";
    // Naming the video stream makes FFmpeg prefer sound from the same program. A failure is a
    // negative error code, hence the tests for >= 0 elsewhere.
    nAudio = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, nVideo, nullptr, 0);
    dec.reset(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), ctx->streams[nVideo]->codecpar) < 0 ||
        avcodec_open2(dec.get(), codec, nullptr) < 0)
      return "Error opening input file.\n\n" + strPath;
    return {};
  }

  // Every decoded frame to onFrame (in display order, the last ones included) and every audio packet of the
  // first audio stream to onAudio; a callback's non-zero result ends the run with it. 0 or that result.
  int Run(const std::function<int(AVFrame&)>& onFrame, const std::function<int(AVPacket&)>& onAudio) {
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!pkt || !frame) return Mpeg422_NoMemory;
    auto drain = [&]() -> int {
      for (;;) {
        // One packet may give no frame or several, so frames are taken until the decoder asks for
        // more input or is finished.
        const int r = avcodec_receive_frame(dec.get(), frame.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
        if (r < 0) return 0;  // a damaged picture: go on with the next
        const int cb = onFrame(*frame);
        av_frame_unref(frame.get());
        if (cb != 0) return cb;
      }
    };
    while (av_read_frame(fmt.get(), pkt.get()) >= 0) {
      int r = 0;
      if (pkt->stream_index == nVideo) {
        // The result can be ignored: the drain after each packet leaves the decoder room for the
        // next one, and a packet it refuses simply brings no frames.
        avcodec_send_packet(dec.get(), pkt.get());
        r = drain();
      } else if (pkt->stream_index == nAudio && onAudio) {
        r = onAudio(*pkt);
      }
      // Runs before the result is looked at, so a stopped run releases its packet too. It does no
      // harm when the sound callback has already given the packet away.
      av_packet_unref(pkt.get());
      if (r != 0) return r;
    }
    // A null packet starts the final drain; without it the last frames, held back for reordering,
    // would never reach onFrame.
    avcodec_send_packet(dec.get(), nullptr);
    return drain();
  }
};

// An 8-bit picture whose first plane is luma.
bool HasLumaPlane(int nFormat) {
  // The row helpers treat plane 0 as one byte per luma sample, so packed, RGB and deeper formats
  // have to be refused. The descriptor is null for an unknown format.
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(nFormat));
  return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && (d->flags & AV_PIX_FMT_FLAG_PLANAR) && d->nb_components >= 3 &&
         d->comp[0].plane == 0 && d->comp[0].step == 1 && d->comp[0].depth == 8;
}

// The 720 luma samples of a row (short rows padded with their last sample).
bool SliceRow(const AVFrame& f, int nRow, uint8_t* pSamples) {
  // A row 704 wide is filled up with 16 copies of its last sample; a wider row than the line is
  // cut at the right.
  if (!HasLumaPlane(f.format) || nRow >= f.height || f.width <= 0) return false;
  // Rows are reached through linesize, since a row in memory may be longer than the picture is
  // wide.
  const uint8_t* row = f.data[0] + static_cast<ptrdiff_t>(nRow) * f.linesize[0];
  const int n = std::min(f.width, kLine);
  std::memcpy(pSamples, row, static_cast<size_t>(n));
  std::fill(pSamples + n, pSamples + kLine, row[n - 1]);
  return true;
}

// Draws a line into a luma row; the chroma of the row becomes neutral.
void DrawRow(AVFrame& f, int nRow, const int16_t* pLine) {
  // Expects a writable picture with separate 8-bit chroma planes, which the encoder's two formats
  // have. Samples beyond the line length keep their picture content.
  uint8_t* row = f.data[0] + static_cast<ptrdiff_t>(nRow) * f.linesize[0];
  const int n = std::min(f.width, kLine);
  for (int i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(std::clamp<int>(pLine[i], 0, 255));
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
  // In 4:2:0, rows 0 and 1 share chroma row 0; in 4:2:2, rows 28 and 29 have one each.
  const int crow = nRow >> d->log2_chroma_h;
  // Rounds up, so an odd width still covers its last chroma sample: 719 luma samples at half width
  // give 360.
  const int cw = (n + (1 << d->log2_chroma_w) - 1) >> d->log2_chroma_w;
  for (int p = 1; p <= 2; ++p) std::memset(f.data[p] + static_cast<ptrdiff_t>(crow) * f.linesize[p], 128, static_cast<size_t>(cw));
}

// Has the signature avio_alloc_context wants; opaque is the stream handed over there.
int WriteSink(void* opaque, uint8_t* buf, int n) { return FileBufstream::AvioWrite(opaque, buf, n); }

}  // namespace

// Rows count from 0 and are neighbours, so in an interlaced picture each belongs to a different
// field. Import and export both take them from here, which keeps the rows written and the rows
// read the same.
bool CMpeg422Captions::LineRows(int nFormatId, int& nField1Row, int& nField2Row) {
  if (nFormatId == 71) {
    nField1Row = 28;
    nField2Row = 29;
    return true;
  }
  if (nFormatId == 79) {
    nField1Row = 0;
    nField2Row = 1;
    return true;
  }
  return false;
}

int CMpeg422Captions::RetrieveCC(const std::string& strInput, int nTimeCodeMode, const std::string& strStartTimeCode,
                                 CCapDecoder& decoder, int nFormatId, IReporter& reporter) {
  int rows[2];
  if (!LineRows(nFormatId, rows[0], rows[1])) return Mpeg422_Failed;
  Source src;
  if (const std::string why = src.Open(strInput); !why.empty()) {
    Show(reporter, "Error retrieving from MPEG video file.\n\n" + why);
    return Mpeg422_Failed;
  }
  // The clock starts at frame 0 or at the given text and moves one frame per decoded picture; the
  // file's own timestamps are not used.
  CTimecode tc(0, nTimeCodeMode);
  if (!strStartTimeCode.empty()) tc.SetText(strStartTimeCode);
  const CLine21WaveformDecoder line21;
  uint8_t samples[kLine];
  reporter.EscapePressed();
  const int r = src.Run(
      [&](AVFrame& f) -> int {
        if (reporter.EscapeAbort("Abort Retrive Captions from MPEG file ?")) return Mpeg422_Aborted;
        for (int field = 0; field < 2; ++field) {
          // Also fails when the picture is too short to contain the row.
          if (!SliceRow(f, rows[field], samples)) {
            Show(reporter, "Error retrieving from MPEG video file.\n\nUnknown frame buffer format.");
            return Mpeg422_Failed;
          }
          uint8_t pair[2] = {0, 0};
          line21.DecodeLine(samples, &pair[0], &pair[1]);
          // The top bit is parity: 0x94 becomes 0x14.
          pair[0] &= 0x7F;
          pair[1] &= 0x7F;
          // Both fields of a picture are passed with the same time code, field 0 first; the clock
          // moves on after the pair of them.
          decoder.DecodeCaptionFileData(tc, pair, 2, field);
        }
        tc.AddSignedFrames(1);
        return 0;
      },
      nullptr);
  return r;
}

// The picture is encoded anew while the sound packets are copied. Nothing is written to out before
// the temporary stream is complete, so a failure or an abort leaves it untouched.
int CMpeg422Captions::EncodeCC(const std::string& strSource, CByteSink& out, const CCaptionCache& cache,
                               int nTimeCodeMode, const std::string& strStartTimeCode, int nFormatId,
                               const std::string& strTempFolder, bool bKeepTemp, IReporter& reporter) {
  int rows[2];
  if (!LineRows(nFormatId, rows[0], rows[1])) return Mpeg422_Failed;
  const std::string kError = "Error encoding MPEG file.\n\n";
  Source src;
  if (const std::string why = src.Open(strSource); !why.empty()) {
    // The missing video stream keeps its own message; other reasons from Open are replaced by the
    // general scanning text.
    Show(reporter, kError + (why.rfind("No video", 0) == 0 ? why : "Error scanning input file.\n\n" + strSource));
    return Mpeg422_Failed;
  }
  const AVStream& vin = *src.fmt->streams[src.nVideo];
  // Falls back from the average rate to the stream's base rate, then to 30000/1001, because the
  // encoder needs a valid one.
  AVRational rate = vin.avg_frame_rate.num > 0 ? vin.avg_frame_rate : vin.r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30000, 1001};
  // 71: 720x512 4:2:2 at 50 Mbit/s; 79: the source's size and 4:2:0 or 4:2:2 at 15 Mbit/s.
  const bool b422 = nFormatId == 71;
  const AVPixelFormat srcFormat = src.dec->pix_fmt;
  const AVPixelFormat encFormat =
      b422 ? AV_PIX_FMT_YUV422P : (srcFormat == AV_PIX_FMT_YUV422P ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P);
  const int width = b422 ? 720 : src.dec->width, height = b422 ? 512 : src.dec->height;
  // The height must reach past the second caption row, or there would be no row to draw in.
  if (width <= 0 || height <= rows[1] || srcFormat == AV_PIX_FMT_NONE) {
    Show(reporter, kError + "Unknown input frame buffer format.");
    return Mpeg422_Failed;
  }
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  CodecPtr enc(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!enc) {
    Show(reporter, kError + "Error initializing MPEG encoder.");
    return Mpeg422_Failed;
  }
  const int64_t bitRate = b422 ? 50000000 : 15000000;
  enc->width = width;
  enc->height = height;
  enc->pix_fmt = encFormat;
  // One tick is one frame, so the timestamps given to the encoder are frame numbers.
  enc->time_base = av_inv_q(rate);
  enc->framerate = rate;
  enc->sample_aspect_ratio = src.dec->sample_aspect_ratio;
  enc->bit_rate = bitRate;
  // A peak equal to the average rate holds the stream close to constant. The buffer below then
  // covers about 9437184 / 50000000 = 0.19 s of it, or 0.12 s at the lower rate.
  enc->rc_max_rate = bitRate;
  enc->rc_buffer_size = b422 ? 9437184 : 1835008;
  enc->gop_size = 15;
  enc->max_b_frames = 2;
  if (avcodec_open2(enc.get(), codec, nullptr) < 0) {
    Show(reporter, kError + "Error configuring MPEG encoder.");
    return Mpeg422_Failed;
  }

  // The program stream goes through the buffered output stream into a file of a private folder.
  CPrivateTempFolder work;
  if (!work.Create(strTempFolder)) {
    Show(reporter, kError + "Error opening temporary video file.");
    return Mpeg422_Failed;
  }
  if (bKeepTemp) work.Keep();
  // Without a slash, npos + 1 wraps to 0 and the whole string is taken. "/v/clip.mpg" gives
  // "clip_VideoTemp.mpg".
  std::string base = strSource.substr(strSource.find_last_of('/') + 1);
  if (const size_t dot = base.find_last_of('.'); dot != std::string::npos) base.erase(dot);
  const std::string tempPath = work.File(base + "_VideoTemp.mpg");
  // Declared before the muxer, whose I/O context keeps a plain pointer to it, so it is destroyed
  // after the muxer.
  std::unique_ptr<FileBufstream> stream = open_file_buf_write(tempPath, 65536);
  AVFormatContext* rawMux = nullptr;
  if (!stream || avformat_alloc_output_context2(&rawMux, nullptr, "vob", nullptr) < 0 || !rawMux) {
    Show(reporter, kError + "Error opening temporary video file.");
    return Mpeg422_Failed;
  }
  OutputPtr mux(rawMux);
  AVStream* vout = avformat_new_stream(mux.get(), nullptr);
  AVStream* aout = nullptr;
  // Taken from the encoder after it was opened, when its parameters are final.
  if (!vout || avcodec_parameters_from_context(vout->codecpar, enc.get()) < 0) return Mpeg422_NoMemory;
  vout->time_base = enc->time_base;
  if (src.nAudio >= 0) {
    aout = avformat_new_stream(mux.get(), nullptr);
    if (!aout || avcodec_parameters_copy(aout->codecpar, src.fmt->streams[src.nAudio]->codecpar) < 0)
      return Mpeg422_NoMemory;
    aout->codecpar->codec_tag = 0;
    aout->time_base = src.fmt->streams[src.nAudio]->time_base;
  }
  // Has to come from av_malloc, because libavformat may free or replace this buffer. It is freed
  // by hand only when no I/O context took it over.
  auto* ioBuf = static_cast<uint8_t*>(av_malloc(65536));
  if (!ioBuf) return Mpeg422_NoMemory;
  // Write-only and without a seek callback, so the muxer can only write forward.
  mux->pb = avio_alloc_context(ioBuf, 65536, 1, stream.get(), nullptr, WriteSink, nullptr);
  if (!mux->pb) {
    av_free(ioBuf);
    return Mpeg422_NoMemory;
  }
  if (avformat_write_header(mux.get(), nullptr) < 0) {
    Show(reporter, kError + "Error writing video frame.");
    return Mpeg422_Failed;
  }

  ScalePtr scale(sws_getContext(src.dec->width, src.dec->height, srcFormat, width,
                                                               height, encFormat, SWS_BICUBIC, nullptr, nullptr,
                                                               nullptr));
  FramePtr pic(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  if (!scale || !pic || !pkt) return Mpeg422_NoMemory;
  pic->format = encFormat;
  pic->width = width;
  pic->height = height;
  // Format and size have to be set first, as the allocation is worked out from them.
  if (av_frame_get_buffer(pic.get(), 0) < 0) return Mpeg422_NoMemory;

  // Waveform templates (blanking 16, high 126, data from sample 22); the first frame always draws its bits.
  CLine21WaveformGenerator gen[2];
  int16_t lines[2][kLine];
  // The run-in does not depend on the data, so it is drawn once; afterwards the data bits are put
  // into the same two lines.
  for (int f = 0; f < 2; ++f) gen[f].GenerateRunIn(lines[f], 16, 126, 22);
  // 0x80 is the null byte 0x00 with its odd parity bit set.
  uint8_t last[2][2] = {{0x80, 0x80}, {0x80, 0x80}};
  bool bDrawn[2] = {false, false};  // the data bits of the first frame are always drawn, null pairs too
  CCapEncoder encoder;
  CTimecode start(0, nTimeCodeMode);
  if (!strStartTimeCode.empty()) start.SetText(strStartTimeCode);
  const uint32_t firstFrame = static_cast<uint32_t>(start.GetFrames());
  const CLine21WaveformDecoder line21;
  uint8_t samples[kLine];
  uint32_t frameIndex = 0;
  int64_t lastPts = AV_NOPTS_VALUE;

  // Takes the packets that are ready. Returns 0 both when the encoder wants more frames and when
  // it is fully drained, so it serves the loop and the final flush alike.
  auto writePackets = [&]() -> int {
    for (;;) {
      const int r = avcodec_receive_packet(enc.get(), pkt.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return Mpeg422_Failed;
      av_packet_rescale_ts(pkt.get(), enc->time_base, vout->time_base);
      pkt->stream_index = vout->index;
      if (av_interleaved_write_frame(mux.get(), pkt.get()) < 0) return Mpeg422_Failed;
    }
  };
  reporter.EscapePressed();
  int result = src.Run(
      [&](AVFrame& f) -> int {
        // The encoder may still hold the last picture, as B pictures wait for later ones. This
        // gives pic buffers of its own in that case, so drawing does not change a picture not yet
        // encoded.
        if (av_frame_make_writable(pic.get()) < 0) return Mpeg422_NoMemory;
        sws_scale(scale.get(), f.data, f.linesize, 0, f.height, pic->data, pic->linesize);
        uint8_t pairs[2][2];
        for (int field = 0; field < 2; ++field) {
          if (!SliceRow(*pic, rows[field], samples)) {
            Show(reporter, kError + "Unknown input frame buffer format.");
            return Mpeg422_Failed;
          }
          uint8_t b1 = 0, b2 = 0;
          // Captions already in the source are read before the row is overwritten, so they can
          // take part in the merge. A row without a readable waveform counts as a null pair.
          if (line21.DecodeLine(samples, &b1, &b2)) {
            b1 &= 0x7F;
            b2 &= 0x7F;
          } else {
            b1 = b2 = 0;
          }
          // The cache is asked by absolute frame: with a start of 01:00:00:00 at 30 frames a
          // second without drop, the third picture is 108000 + 2. The bytes are passed by address,
          // so the merged pair comes back in them.
          encoder.MergePair(firstFrame + frameIndex, field, &b1, &b2, cache);
          // Parity goes on after the merge, which works on 7-bit values: 0x14 has two bits set and
          // becomes 0x94.
          pairs[field][0] = OddParity(b1);
          pairs[field][1] = OddParity(b2);
        }
        for (int field = 0; field < 2; ++field) {
          // The bits are generated again when the pair changes, but the row is drawn for each
          // frame, because scaling has just put the source picture over it.
          if (!bDrawn[field] || pairs[field][0] != last[field][0] || pairs[field][1] != last[field][1]) {
            bDrawn[field] = true;
            gen[field].GenerateDataBits(lines[field], pairs[field][0], pairs[field][1]);
            last[field][0] = pairs[field][0];
            last[field][1] = pairs[field][1];
          }
          DrawRow(*pic, rows[field], lines[field]);
        }
        // The source's timing, in frames of the output.
        int64_t pts = f.best_effort_timestamp != AV_NOPTS_VALUE
                          ? av_rescale_q(f.best_effort_timestamp, src.fmt->streams[src.nVideo]->time_base,
                                         enc->time_base)
                          : (lastPts == AV_NOPTS_VALUE ? 0 : lastPts + 1);
        // The encoder needs rising timestamps. If two source times both round to frame 7, the
        // second becomes 8.
        if (lastPts != AV_NOPTS_VALUE && pts <= lastPts) pts = lastPts + 1;
        lastPts = pts;
        pic->pts = pts;
        // The field flags go along, so interlaced material stays marked as such with its field
        // order.
        pic->interlaced_frame = f.interlaced_frame;
        pic->top_field_first = f.top_field_first;
        if (avcodec_send_frame(enc.get(), pic.get()) < 0) {
          Show(reporter, kError + "Error writing video frame.");
          return Mpeg422_Failed;
        }
        // Counts the frames the encoder accepted; it gives the next cache position and, at the
        // end, tells whether there was any picture.
        ++frameIndex;
        if (const int w = writePackets(); w != 0) {
          Show(reporter, kError + "Error writing video frame.");
          return w;
        }
        if (reporter.EscapeAbort("Abort Retrive Captions from MPEG file ?")) return Mpeg422_Aborted;
        return 0;
      },
      [&](AVPacket& a) -> int {
        // Run calls this for packets of stream nAudio, so aout exists whenever it is reached.
        av_packet_rescale_ts(&a, src.fmt->streams[src.nAudio]->time_base, aout->time_base);
        a.stream_index = aout->index;
        a.pos = -1;
        return av_interleaved_write_frame(mux.get(), &a) < 0 ? Mpeg422_Failed : 0;
      });
  // A null frame makes the encoder hand out the pictures it kept for reordering. This is skipped
  // after an abort or an error.
  if (result == 0) {
    avcodec_send_frame(enc.get(), nullptr);
    result = writePackets();
  }
  if (result == 0 && av_write_trailer(mux.get()) < 0) result = Mpeg422_Failed;
  // The order matters: the trailer first, then the muxer's 64 KB buffer into the stream, then
  // Close. Otherwise the file read below would lack its end.
  if (mux->pb) avio_flush(mux->pb);
  stream->Close();
  if (result != 0) return result;
  // The whole file is read into memory and handed on in one write.
  std::ifstream f(tempPath, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  out.Write(ss.str());
  return frameIndex > 0 ? Mpeg422_Ok : Mpeg422_Failed;
}

// Decodes into document rows in the document's own time code mode. The file's captions are dated
// from the import's start time code, or from frame 0 when that is empty.
int LoadMpeg422Captions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  const int nMode = doc.GetTimeCodeMode();
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, nMode);
  const int service = options.ImportService;
  // The service becomes a bit mask: 2 gives 1 << 2 = 4, and a value outside 1 to 3 gives 1.
  decoder.SetOptions(service >= 1 && service <= 3 ? 1u << service : 1u, false, false, false, false, false);
  decoder.BeginDecoding();
  const int r = CMpeg422Captions::RetrieveCC(options.ImportFile, nMode, options.ImportStartTimeCode, decoder,
                                             nFormatId, ctx.Reporter());
  // Called after a failure or an abort as well, so BeginDecoding always has its counterpart.
  decoder.EndDecoding();
  // A run the user stopped counts as a successful import.
  return r == Mpeg422_Ok || r == Mpeg422_Aborted ? 0 : kErrImportFailed;
}

// Encodes the document's captions into a cache first, so a document with nothing to show ends
// before any video is opened.
int SaveMpeg422Captions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                        const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  CCaptionCache cache;
  CCaptionControl own;
  // Uses the context's service when there is one, else the local one, which must live until this
  // function ends.
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  const int built = service.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter);
  // No output and an empty cache both mean there is nothing to embed and give the same code; other
  // errors are passed on as they are.
  if (built == kFormatNoOutput || (built == 0 && cache.IsEmpty())) return kErrFormatNoRows;
  if (built != 0) return built;
  // A start time applies in batch mode with a movie offset set; otherwise the text is empty and
  // the video's first picture is frame 0.
  const std::string start =
      reporter.IsBatchMode() && doc.m_video.m_bMovieOffsetSet ? doc.m_video.m_strMovieOffset : std::string();
  const int r = CMpeg422Captions::EncodeCC(options.ExportInputFile, sink, cache, doc.GetTimeCodeMode(), start,
                                           nFormatId, ctx.strTempFolder,
                                           ctx.bPreserveTempFiles || options.Mpeg720x512PreserveTempFiles, reporter);
  if (r == Mpeg422_Ok) return 0;
  // Leaves no bytes in the sink for the caller after a failure or an abort.
  sink.Bytes().clear();
  return r == Mpeg422_Aborted ? kFormatNoOutput : kErrExportFailed;
}
