// The waveform cache: decoding the sound tracks with libavcodec and libswresample, writing and reading
// ".wfm" files with every count checked against the bytes that are there.
#include "video/CAudioWaveform.h"

#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Turns a movie's sound tracks into one averaged sample per millisecond, through a cache file that
// spares decoding an unchanged movie again. LoadMovieWaveform drives the work: it checks the cache
// against the movie, has BuildWfmFile decode the listed tracks through DecodeTrack where needed,
// and reads the result back through LoadWfmFile and LoadWfmBytes. The cache keeps the tracks
// apart; which of them are enabled counts only on reading, when the included ones are averaged.
// The largest and smallest samples are worked out only in LoadMovieWaveform.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Put32(std::string& s, uint32_t v) {
  // Low byte first on any machine, as Le32 reads it: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// What the cache records of its movie (in the header's reserved word): a hash of the movie's size and
// modification time, never 0 (0 is a cache that records nothing).
uint32_t MovieStamp(const std::string& strMovie) {
  // With an error code the two calls do not throw for a missing movie; they return fixed values,
  // which are hashed like others.
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(strMovie, ec);
  const int64_t time = static_cast<int64_t>(std::filesystem::last_write_time(strMovie, ec).time_since_epoch().count());
  uint32_t h = 2166136261u;
  for (uint64_t v : {size, static_cast<uint64_t>(time)}) {
    for (int i = 0; i < 8; ++i) {
      h ^= static_cast<uint32_t>((v >> (8 * i)) & 0xFF);
      h *= 16777619u;
    }
  }
  return h == 0 ? 1 : h;
}

// The stamp a cache file recorded; 0 when it records none or cannot be read.
uint32_t RecordedStamp(const std::string& strCache) {
  std::ifstream in(strCache, std::ios::binary);
  uint8_t b[20] = {};
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return 0;
  // The stamp lies in bytes 16 to 19, which belong to the header only when its length, counted
  // from byte 8, is at least 12. With a length of 8 the samples would already start there.
  if (Le32(b) != CAudioWaveform::kWfmMagic || Le32(b + 4) < 12) return 0;
  return Le32(b + 16);
}

// The time of the movie's first frame in milliseconds (the video stream's start), from which its
// waveform counts; 0 for a movie without video.
int64_t MovieOriginMs(const AVFormatContext* fmt) {
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* s = fmt->streams[i];
    // A cover picture is also listed as a video stream, but it is no movie and must not set the
    // origin.
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
      return s->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(s->start_time, s->time_base, AVRational{1, 1000});
  }
  // Without a video stream the origin stays unknown, and DecodeTrack then shifts nothing.
  return AV_NOPTS_VALUE;
}

}  // namespace

std::string CAudioWaveform::WfmPathOf(const std::string& strMovie) {
  const size_t slash = strMovie.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : strMovie.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? strMovie : strMovie.substr(slash + 1);
  // Only the file name is changed, not the folder: "/a.b/film.one.mkv" gives
  // "/a.b/film_one_mkv.wfm".
  std::replace(name.begin(), name.end(), '.', '_');
  return dir + name + ".wfm";
}

// Leaves m_selection alone; LoadMovieWaveform clears that itself for an empty path.
void CAudioWaveform::Unload() {
  m_strLoaded.clear();
  m_samples.clear();
  m_nLargest = m_nSmallest = 0;
}

int CAudioWaveform::LoadMovieWaveform(const std::string& strMovie, const CMovieTrackList& selection) {
  if (strMovie.empty()) {
    Unload();
    m_selection.RemoveAll();
    return kOk;
  }
  const std::string cache = WfmPathOf(strMovie);
  const bool changed = !(selection == m_selection);
  // The same movie with the same selection returns at once, without a look at the files.
  if (cache == m_strLoaded && !m_samples.empty() && !changed) return kOk;
  if (changed) m_selection.CopyFrom(selection);
  std::error_code ec;
  int err = kOk;
  const bool exists = std::filesystem::exists(cache, ec);
  // A cache older than its movie is built again, and so is one made of another file than the movie there
  // now (a movie replaced by a copy with an older date) or one that does not say what it was made of.
  const bool stale = exists && (std::filesystem::last_write_time(cache, ec) < std::filesystem::last_write_time(strMovie, ec) ||
                                RecordedStamp(cache) != MovieStamp(strMovie));
  if (!exists || stale) err = BuildWfmFile(strMovie, cache, m_selection);
  // Comes before the error check, so a failed build leaves no old waveform behind, and the empty
  // m_strLoaded makes the next call try again.
  Unload();
  if (err != kOk) return err;
  err = LoadWfmFile(cache, m_selection);
  if (err != kOk) return err;
  m_strLoaded = cache;
  // Both extremes start from the 0 set by Unload, so the largest is never below 0 and the smallest
  // never above it.
  for (int16_t s : m_samples) {
    m_nLargest = std::max<int32_t>(m_nLargest, s);
    m_nSmallest = std::min<int32_t>(m_nSmallest, s);
  }
  return kOk;
}

int CAudioWaveform::DecodeTrack(const std::string& strMovie, int32_t nTrack, std::vector<int16_t>* pSamples) {
  pSamples->clear();
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, strMovie.c_str(), nullptr, nullptr) < 0) return kExtractOpen;
  // The loop below runs once and serves as a block to break out of, so that each failure reaches
  // the frees at the end. A plain break reports this code.
  int result = kExtractDecode;
  AVCodecContext* dec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<int16_t> buf;
  auto drain = [&](bool flush) {
    // swr_get_out_samples gives an upper bound that includes what the resampler still holds, so a
    // converted frame fits. A flush has no input and takes up to 4096 samples at a time.
    const int max = flush ? 4096 : swr_get_out_samples(swr, frame->nb_samples) + 16;
    buf.resize(static_cast<size_t>(std::max(max, 16)));
    uint8_t* out = reinterpret_cast<uint8_t*>(buf.data());
    const int got = flush ? swr_convert(swr, &out, max, nullptr, 0)
                          : swr_convert(swr, &out, max, const_cast<const uint8_t**>(frame->extended_data),
                                        frame->nb_samples);
    if (got > 0) pSamples->insert(pSamples->end(), buf.begin(), buf.begin() + got);
    return got;
  };
  do {
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
      result = kExtractOpen;
      break;
    }
    int stream = -1;
    // Track numbers are one above the stream index: 3 means streams[2], and it is refused unless
    // that stream is audio.
    if (nTrack <= 0) {
      stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    } else if (nTrack - 1 < static_cast<int>(fmt->nb_streams) &&
               fmt->streams[nTrack - 1]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream = nTrack - 1;
    }
    if (stream < 0) break;
    // The samples count on movie time: a track that starts after the first frame begins with silence, and
    // what a track holds before the first frame is left out.
    const AVStream* as = fmt->streams[stream];
    const int64_t origin = MovieOriginMs(fmt);
    int64_t firstMs = AV_NOPTS_VALUE;
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
    if (codec == nullptr || (dec = avcodec_alloc_context3(codec)) == nullptr ||
        avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
      break;
    bool ok = true;
    auto receive = [&]() {
      while (avcodec_receive_frame(dec, frame) >= 0) {
        // Only the first decoded frame sets the track's start; if it has no timestamp, the start
        // counts as 0.
        if (firstMs == AV_NOPTS_VALUE) {
          const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
          firstMs = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, as->time_base, AVRational{1, 1000}) : 0;
        }
        // The resampler is set up from the first decoded frame, when the sample format, rate and
        // channel layout are known.
        if (swr == nullptr) {
          AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
          if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, kSamplesPerSecond, &frame->ch_layout,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
              swr_init(swr) < 0) {
            ok = false;
            av_frame_unref(frame);
            return;
          }
        }
        drain(false);
        av_frame_unref(frame);
      }
    };
    while (ok && av_read_frame(fmt, pkt) >= 0) {
      // A packet that the decoder refuses is skipped and reading goes on. After an accepted one,
      // receive empties the decoder, which leaves it room for the next packet.
      if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) receive();
      av_packet_unref(pkt);
    }
    if (!ok) break;
    // A null packet tells the decoder that the input has ended, so it hands out the frames it was
    // holding back.
    avcodec_send_packet(dec, nullptr);
    receive();
    // Still null when no frame was decoded, which is reported as a failure below. Otherwise the
    // resampler holds a last few samples, drawn here until none are left.
    if (swr != nullptr) {
      while (drain(true) > 0) {
      }
    }
    result = ok && swr != nullptr ? kOk : kExtractDecode;
    if (result == kOk && origin != AV_NOPTS_VALUE && firstMs != AV_NOPTS_VALUE) {
      // One sample is one millisecond, so the lead serves directly as a count of samples. Sound
      // from 1500 ms with video from 1000 ms gets 500 zeros in front; sound from 800 ms gives
      // -200, and its first 200 samples are dropped, or all of them if there are fewer.
      const int64_t lead = firstMs - origin;
      // The limit of one day, 86,400,000 samples, keeps a wild timestamp from asking for a huge
      // block of silence; beyond it the samples stay unshifted.
      if (lead > 0 && lead < 24LL * 3600 * kSamplesPerSecond) pSamples->insert(pSamples->begin(), static_cast<size_t>(lead), 0);
      if (lead < 0) pSamples->erase(pSamples->begin(), pSamples->begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(-lead, pSamples->size())));
    }
  } while (false);
  // These calls accept pointers that are still null, so steps that were not reached need no tests.
  swr_free(&swr);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return result;
}

int CAudioWaveform::BuildWfmFile(const std::string& strMovie, const std::string& strCache,
                                 const CMovieTrackList& selection) {
  if (strMovie.empty() || strCache.empty()) return kEmptyPath;
  // An empty selection still makes one track, with number 0, for which DecodeTrack picks the sound
  // stream. Disabled tracks are decoded as well, so they can be enabled later from the same cache.
  const size_t count = std::max<size_t>(selection.GetCount(), 1);
  if (count > static_cast<size_t>(kMaxTracks)) return kExtractDecode;
  std::vector<std::vector<int16_t>> tracks(count);
  for (size_t i = 0; i < count; ++i) {
    const int32_t number = selection.GetCount() > 0 ? selection[i].m_nTrack : 0;
    const int err = DecodeTrack(strMovie, number, &tracks[i]);
    if (err != kOk) {
      if (m_pReporter != nullptr)
        m_pReporter->Message(err == kExtractOpen ? "Error extracting audio data.\n\nThe movie cannot be opened."
                                                 : "Error extracting audio data.\n\nThe sound track cannot be decoded.",
                             ReportIcon::Warning);
      return err;
    }
    if (tracks[i].empty()) return kNoSamples;
  }
  // N is the first track's length; later tracks are cut to it or padded with silence.
  const size_t frames = tracks[0].size();
  std::string header;
  Put32(header, kWfmMagic);
  // Counts the three words that follow (tracks, frames, stamp), so the samples start at byte 8 +
  // 12 = 20.
  Put32(header, 12);
  Put32(header, static_cast<uint32_t>(count));
  Put32(header, static_cast<uint32_t>(frames));
  Put32(header, MovieStamp(strMovie));
  // Opened only after every track has been decoded, so a decoding failure leaves an existing cache
  // untouched.
  CAtomicFile out;
  if (!out.Open(strCache)) return kCannotCreate;
  bool ok = out.Write(header);
  std::vector<int16_t> row(count);
  std::string chunk;
  chunk.reserve(1 << 16);
  for (size_t f = 0; f < frames && ok; ++f) {
    for (size_t t = 0; t < count; ++t) {
      const int16_t s = f < tracks[t].size() ? tracks[t][f] : 0;
      chunk.push_back(static_cast<char>(s & 0xFF));
      chunk.push_back(static_cast<char>((static_cast<uint16_t>(s) >> 8) & 0xFF));
    }
    // Written out while one more frame still fits the reserved 65536 bytes: with 2 tracks a frame
    // takes 4 bytes, and the chunk goes out at 65532.
    if (chunk.size() >= (1 << 16) - 2 * count) {
      ok = out.Write(chunk);
      chunk.clear();
    }
  }
  if (ok && !chunk.empty()) ok = out.Write(chunk);
  if (!ok || !out.Commit()) return kWriteFailed;
  return kOk;
}

// Checks the size before each header word is read, so the error code tells where a cut file ends.
// The samples are cleared first and stay empty on any error.
int CAudioWaveform::LoadWfmBytes(const uint8_t* p, size_t n, const CMovieTrackList& selection) {
  m_samples.clear();
  if (n < 4) return kNoMagic;
  if (Le32(p) != kWfmMagic) return kBadMagic;
  if (n < 8) return kNoHeaderLength;
  const uint32_t h = Le32(p + 4);
  if (n < 12) return kNoTrackCount;
  const uint32_t t = Le32(p + 8);
  if (n < 16) return kNoFrameCount;
  const uint32_t frames = Le32(p + 12);
  // The header must hold its own three counts; the track count is bounded; the samples must be there.
  if (h < 8 || t < 1 || t > static_cast<uint32_t>(kMaxTracks)) return kDataShort;
  // Added in 64 bits, because a header length near the 32-bit limit would wrap round to a small
  // number and pass.
  if (static_cast<uint64_t>(h) + 8 > n) return kNoReserved;
  const uint64_t left = n - (static_cast<uint64_t>(h) + 8);
  // The track count is already known to be at most 64, so this product cannot overflow 64 bits.
  if (static_cast<uint64_t>(frames) * t * 2 > left) return kDataShort;
  std::vector<bool> included(t, false);
  int32_t nIncluded = 0;
  for (uint32_t j = 0; j < t; ++j) {
    // An empty selection takes every track in the cache; tracks beyond the end of a shorter one
    // are left out.
    bool inc = selection.GetCount() == 0 || (j < selection.GetCount() && selection[j].m_bEnabled);
    // A cache with a single track is used whatever the flags say when the selection lists several.
    if (t == 1 && selection.GetCount() > 1) inc = true;
    included[j] = inc;
    nIncluded += inc ? 1 : 0;
  }
  try {
    m_samples.assign(frames, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  const uint8_t* d = p + h + 8;
  for (uint32_t f = 0; f < frames; ++f) {
    int32_t sum = 0;
    // The pointer moves past excluded tracks too, otherwise the next frame would start at the
    // wrong place.
    for (uint32_t j = 0; j < t; ++j, d += 2) {
      if (included[j]) sum += static_cast<int16_t>(static_cast<uint16_t>(d[0] | d[1] << 8));
    }
    // The mean is cut towards zero: 100 and -33 give 67 / 2 = 33. The sum of at most 64 samples
    // fits 32 bits, and with no track included the result is silence.
    m_samples[f] = nIncluded > 0 ? static_cast<int16_t>(sum / nIncluded) : 0;
  }
  return kOk;
}

int CAudioWaveform::LoadWfmFile(const std::string& strCache, const CMovieTrackList& selection) {
  std::ifstream in(strCache, std::ios::binary);
  if (!in) return kCannotOpen;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LoadWfmBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), selection);
}

// Keeps the tracks apart instead of averaging them: track t of frame f, both from 0, is frames[f *
// nTracks + t]. The header fields are filled in before the later checks, so they can be set even
// when an error is returned.
int CAudioWaveform::ReadWfmRaw(const std::string& strCache, WfmFile* pOut) {
  std::ifstream in(strCache, std::ios::binary);
  if (!in) return kCannotOpen;
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data());
  if (b.size() < 4) return kNoMagic;
  pOut->nMagic = Le32(p);
  if (pOut->nMagic != kWfmMagic) return kBadMagic;
  if (b.size() < 8) return kNoHeaderLength;
  if (b.size() < 12) return kNoTrackCount;
  if (b.size() < 16) return kNoFrameCount;
  pOut->nHeader = Le32(p + 4);
  pOut->nTracks = Le32(p + 8);
  pOut->nFrames = Le32(p + 12);
  if (pOut->nHeader < 8 || pOut->nTracks < 1 || pOut->nTracks > static_cast<uint32_t>(kMaxTracks)) return kDataShort;
  const uint64_t start = static_cast<uint64_t>(pOut->nHeader) + 8;
  if (start > b.size() || static_cast<uint64_t>(pOut->nFrames) * pOut->nTracks * 2 > b.size() - start) return kDataShort;
  pOut->frames.resize(static_cast<size_t>(pOut->nFrames) * pOut->nTracks);
  for (size_t i = 0; i < pOut->frames.size(); ++i)
    pOut->frames[i] = static_cast<int16_t>(static_cast<uint16_t>(p[start + 2 * i] | p[start + 2 * i + 1] << 8));
  return kOk;
}

// Writes *pStart whenever the span is at least 1, also when it returns FALSE because the start
// stays.
bool CAudioWaveform::ComputeScrollStart(int32_t nViewStart, int32_t nViewEnd, int32_t nOffset, int32_t* pStart) const {
  const int32_t span = nViewEnd - nViewStart;
  if (span < 1) return false;
  int32_t out = nViewStart;
  const int32_t at = m_nPosition + nOffset;
  // Outside the middle three fifths the view is centred on the position, but never starts before
  // nOffset. For a view of 0 to 10000 with offset 0, position 9000 lies past 8000 and moves the
  // start to 4000; position 1000 lies before 2000, but -4000 is raised to 0, so nothing moves.
  if (at < nViewStart + span / 5 || at > nViewStart + span * 4 / 5) out = std::max(at - span / 2, nOffset);
  *pStart = out;
  return out != nViewStart;
}
