// The black QuickTime movies for editing systems (ids 37, 44, 89, 106; see NleBlackVideo.h): each stored
// frame is drawn into a 32-bit picture with an alpha channel (255 exactly where caption content lies),
// compressed through libavcodec as a key frame and stored as one sample of the movie's video track by our
// own sample-table writer; with the small-file option an identical later frame references the stored one.
#include "media/avi/NleBlackVideo.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "media/avi/CKeyFrameEncoder.h"
#include "media/mov/MovWriter.h"
#include "platform/Reporter.h"
#include "video/VideoCompressors.h"

namespace {

// The compression settings of the run: the first black QuickTime export uses the defaults, every later
// one the settings the one before left (kept in memory only).
struct QuickTimeSettings {
  std::string strEncoder = "qtrle";
  int nDepth = 32;
  int nSpatialQuality = 1023;
  // Temporal frame rate, 16.16 fixed; 0 until an export sets it from its type.
  uint32_t nFrameRate = 0;
};
std::mutex g_settingsMutex;
QuickTimeSettings g_settings;
bool g_bSettingsUsed = false;

// What our sample-table writer can describe for an encoder: four-character code, pixel format, name.
struct MovCodec {
  const char* pszEncoder;
  uint32_t nFourCc;
  AVPixelFormat pixelFormat;
  const char* pszName;
};
constexpr MovCodec kMovCodecs[] = {
    {"qtrle", MovFourCc("rle "), AV_PIX_FMT_ARGB, "Animation"},
    {"png", MovFourCc("png "), AV_PIX_FMT_RGBA, "PNG"},
    {"rawvideo", MovFourCc("raw "), AV_PIX_FMT_ARGB, "None"},
};

const MovCodec* FindMovCodec(const std::string& encoder) {
  for (const MovCodec& c : kMovCodecs)
    if (encoder == c.pszEncoder) return &c;
  return nullptr;
}

uint32_t DefaultFrameRate(int type, int hdRate) {
  if (type == 106) return 25u << 16;
  if (type != 89) return 0x1DF851;  // 29.97
  static constexpr uint32_t kRates[8] = {30u << 16, 0x1DF851, 25u << 16, 24u << 16,
                                         0x17FAE1, 50u << 16, 0x3BF0A3, 60u << 16};
  return hdRate >= 0 && hdRate < 8 ? kRates[hdRate] : 0x1DF851;
}

int TimeScaleOf(int type, int hdRate, uint32_t frameRate) {
  if (type == 89) return NleQuickTimeScale(hdRate);
  if (type == 106) return 2500;
  if (frameRate == 0x1DF851 || (frameRate & 0xFFFF) != 0) return 2997;
  return static_cast<int>(frameRate >> 16) * 100;
}

void Fail(IReporter& reporter, const std::string& text) {
  // Batch mode too, on standard error: the reason of the run's exit code.
  reporter.Message(text, ReportIcon::Error);
}

// Draws frame content into the ARGB picture (top-down, bytes alpha, red, green, blue).
void DrawQuickTimeFrame(const CNleFrameSource& src, const ExportOptions& o, std::vector<uint8_t>& pic) {
  const int w = src.Width(), h = src.Height(), type = src.ExportType();
  const uint32_t bg = type == 37 || type == 106 ? 0 : static_cast<uint32_t>(o.NleBackgroundColorAvi);
  const uint8_t r = bg & 0xFF, g = (bg >> 8) & 0xFF, b = (bg >> 16) & 0xFF;
  for (size_t i = 0; i < pic.size(); i += 4) pic[i] = 0, pic[i + 1] = r, pic[i + 2] = g, pic[i + 3] = b;
  auto line = [&](int row, const int16_t* samples, bool teletext) {
    if (row < 0 || row >= h) return;
    uint8_t* p = pic.data() + size_t(row) * size_t(w) * 4;
    for (int x = 0; x < 720 && x < w; ++x) {
      const int s = samples[x];
      if (s != 0) {
        const uint8_t v = static_cast<uint8_t>(teletext ? s & 0xFF : (s >> 8) & 0xFF);
        p[4 * x + 1] = p[4 * x + 2] = p[4 * x + 3] = v;
      }
      p[4 * x] = 255;  // the whole caption row is keyed in
    }
  };
  if (src.Kind() == CNleFrameSource::Content::Line21) {
    const int primary = o.NlePrimaryRow;
    const bool second = o.NleSecondaryRowEnable != 0 && o.NleSecondaryRow != primary;
    line(primary, src.Field1(), false);
    if (second) line(o.NleSecondaryRow, src.Field1(), false);
    if (primary < 485) line(primary + 1, src.Field2(), false);
    if (second && o.NleSecondaryRow < 485) line(o.NleSecondaryRow + 1, src.Field2(), false);
    return;
  }
  if (src.Kind() == CNleFrameSource::Content::Teletext) {
    int row = -1;
    if (src.TeletextLine(0, row)) line(row, src.Field1(), true);
    if (src.TeletextLine(1, row)) line(row, src.Field2(), true);
    return;
  }
  if (!src.ShowsSubtitle()) return;
  RenderRect rc = src.SubtitleRect();
  if (rc.IsEmpty()) rc = {0, 0, w, h};
  const std::vector<uint32_t>& px = src.Pixels();
  for (int32_t y = std::max(0, rc.top); y < std::min(h, rc.bottom); ++y) {
    uint8_t* row = pic.data() + size_t(h - 1 - y) * size_t(w) * 4;  // the array is bottom-up
    for (int32_t x = std::max(0, rc.left); x < std::min(w, rc.right); ++x) {
      const uint32_t v = px[size_t(y) * size_t(w) + size_t(x)];
      const uint8_t a = static_cast<uint8_t>(v >> 24);
      if (!a) continue;
      uint8_t* p = row + size_t(x) * 4;
      p[0] = a;
      p[1] = (v >> 16) & 0xFF;
      p[2] = (v >> 8) & 0xFF;
      p[3] = v & 0xFF;
    }
  }
}

}  // namespace

int WriteNleBlackQuickTime(CNleFrameSource& src, const ExportOptions& o, const std::string& strPath,
                           const FormatContext& ctx, int bUseSavedCompression, NleBlackVideoResult& result) {
  IReporter& reporter = ctx.Reporter();
  const int type = src.ExportType(), w = src.Width(), h = src.Height();

  // The compression settings: the run's, or the defaults for the first export.
  QuickTimeSettings settings;
  {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    if (g_bSettingsUsed) settings = g_settings;
  }
  if (!g_bSettingsUsed || settings.nFrameRate == 0) settings.nFrameRate = DefaultFrameRate(type, o.ExportHdFrameRate);
  if (!reporter.IsBatchMode() && !bUseSavedCompression && ctx.pDialogs) {
    const std::vector<VideoCompressor> list = ListVideoCompressors("mov");
    std::vector<std::string> names;
    for (const VideoCompressor& c : list) names.push_back(c.strName);
    int index = FindVideoCompressor(list, settings.strEncoder);
    if (!ctx.pDialogs->ChooseVideoCompressor(names, index)) return kFormatNoOutput;
    if (index >= 0 && index < static_cast<int>(list.size())) settings.strEncoder = list[size_t(index)].strEncoder;
  }
  const MovCodec* codec = FindMovCodec(settings.strEncoder);
  if (!codec) {
    Fail(reporter, "ERROR: This codec can't be used by Quillora for this function.");
    return kNleGeneralFailure;
  }
  {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings = settings;
    g_bSettingsUsed = true;
  }
  const int timeScale = type == 37 || type == 44 ? TimeScaleOf(type, o.ExportHdFrameRate, settings.nFrameRate)
                                                 : TimeScaleOf(type, o.ExportHdFrameRate, 0);

  CKeyFrameEncoder encoder;
  if (!encoder.Open(codec->pszEncoder, w, h, AV_PIX_FMT_ARGB, codec->pixelFormat, timeScale)) {
    Fail(reporter, "ERROR: Can't open QuickTime codec.");
    return kNleGeneralFailure;
  }
  std::vector<uint8_t> pic(size_t(w) * size_t(h) * 4);
  const bool bSmall = o.NleSmallQuickTime != 0 && type != 106;
  struct StoredSample {
    uint64_t nOffset;
    uint32_t nSize;
  };
  std::unordered_map<uint32_t, StoredSample> stored;

  CMovWriter mov;
  if (!mov.Open(strPath)) {
    Fail(reporter, "ERROR: Can't create QuickTime movie file.");
    return kNleGeneralFailure;
  }
  MovTrack track;
  track.nTimeScale = static_cast<uint32_t>(timeScale);
  track.nWidth = w;
  track.nHeight = h;
  track.sampleEntry = MovVideoSampleEntry(codec->nFourCc, w, h, 32, codec->pszName,
                                          static_cast<uint32_t>(settings.nSpatialQuality));
  const size_t t = mov.AddTrack(track);

  reporter.BeginProgress(static_cast<int>(src.FirstFrame()), static_cast<int>(src.LastFrame()), 191);
  std::string data;
  int failed = 0;
  for (uint32_t n = src.FirstFrame(); n <= src.LastFrame(); ++n) {
    if (!src.Step(n, reporter, result)) break;
    const uint32_t key = src.ReuseKey();
    if (bSmall) {
      auto it = stored.find(key);
      if (it != stored.end() && mov.AddSampleReference(t, it->second.nOffset, it->second.nSize, 100)) {
        ++result.nFramesProduced;
        continue;
      }
    }
    DrawQuickTimeFrame(src, o, pic);
    bool bKey = true;
    if (!encoder.Encode(pic.data(), w * 4, static_cast<int64_t>(result.nFramesProduced), data, bKey)) {
      Fail(reporter, "ERROR: Compression failure.");
      failed = kNleGeneralFailure;
      break;
    }
    uint64_t offset = 0;
    if (!mov.WriteSample(t, data.data(), data.size(), 100, true, &offset)) {
      Fail(reporter, "ERROR: Can't add QuickTime media sample.");
      failed = kNleGeneralFailure;
      break;
    }
    if (bSmall) stored.emplace(key, StoredSample{offset, static_cast<uint32_t>(data.size())});
    ++result.nFramesProduced;
    ++result.nFramesStored;
  }
  reporter.EndProgress();
  if (failed) return failed;
  if (!mov.Finish()) {
    Fail(reporter, "ERROR: Can't write QuickTime movie resource.");
    return kNleGeneralFailure;
  }
  return 0;
}
