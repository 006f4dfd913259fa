// The compressor settings dialog's rules and FFmpeg's encoders as its catalog (see
// CVideoCompressorOptionsRules.h).
#include "video/directshow/CVideoCompressorOptionsRules.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "platform/Reporter.h"
#include "video/VideoCompressors.h"

namespace {

// Where an encoder leaves a setting to itself (-1), the library's own defaults stand in the default texts.
constexpr int kLibraryGopSize = 12;
constexpr int kLibraryBFrames = 2;
// The quantiser scale of the encoders that take a global quality (1 best to 31 worst), its default 4.
constexpr double kQscaleWorst = 31.0;
constexpr double kQscaleDefault = 4.0;

// avcodec_free_context takes the address of the pointer and sets it to null. Here it clears the
// deleter's own copy, which is enough, because unique_ptr no longer uses its value by then.
struct CodecContextFree {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};

// Looks the option up on the codec's class without an instance: with AV_OPT_SEARCH_FAKE_OBJ, the
// address of a class pointer stands in for the object. The result is null when the codec has no
// private class or no such option, so callers also use it as a presence test.
const AVOption* PrivateOption(const AVCodec* codec, const char* name) {
  if (!codec->priv_class) return nullptr;
  const AVClass* cls = codec->priv_class;
  return av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// default_val is a union, so the option's type decides which member may be read. Integer and
// boolean options keep their default in i64; reading dbl for them would give a meaningless number.
double OptionDefault(const AVOption& o) {
  switch (o.type) {
    case AV_OPT_TYPE_INT:
    case AV_OPT_TYPE_INT64:
    case AV_OPT_TYPE_BOOL:
      return static_cast<double>(o.default_val.i64);
    default:
      return o.default_val.dbl;
  }
}

class CFfBoundCompressor final : public IBoundVideoCompressor {
public:
  // Takes ownership of ctx. The crf option must be looked up first, since both the quantiser-scale
  // flag and the scale below depend on it.
  CFfBoundCompressor(const AVCodec* codec, AVCodecContext* ctx) : m_pCodec(codec), m_pCtx(ctx) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
    // Without a descriptor the encoder counts as not intra-only, so key frames are offered, but B
    // frames are not.
    const bool bIntra = d && (d->props & AV_CODEC_PROP_INTRA_ONLY);
    m_bKeyFrame = !bIntra;
    m_bBFrames = !bIntra && d && (d->props & AV_CODEC_PROP_REORDER);
    m_pCrf = PrivateOption(codec, "crf");
    const std::string name = codec->name;
    // A crf option takes precedence, so an encoder never counts as both kinds. The mpv_flags
    // option marks FFmpeg's MPEG-style encoders; the other two are known by name.
    m_bQscale = !m_pCrf && (PrivateOption(codec, "mpv_flags") || name == "libxvid" || name == "libtheora");
    // The top of the crf range becomes the divisor when it is a plausible one: a maximum of 63
    // gives 63, while an unbounded maximum falls back to 51.
    if (m_pCrf) m_dCrfScale = m_pCrf->max > 0 && m_pCrf->max <= 63 ? m_pCrf->max : 51.0;
  }

  bool HasPropertyPages() const override { return false; }

  bool GetInfo(VideoCompressorInfo& info) override {
    info = {};
    if (m_bKeyFrame) info.nCapabilities |= CompressionCaps_CanKeyFrame;
    if (m_bBFrames) info.nCapabilities |= CompressionCaps_CanBFrame;
    if (m_pCrf || m_bQscale) info.nCapabilities |= CompressionCaps_CanQuality;
    // A group size of 0 or less means the encoder decides, but zero B frames is a real setting, so
    // the two tests differ.
    info.nDefaultKeyFrameRate = m_pCtx->gop_size > 0 ? m_pCtx->gop_size : kLibraryGopSize;
    info.nDefaultPFramesPerKey = m_pCtx->max_b_frames >= 0 ? m_pCtx->max_b_frames : kLibraryBFrames;
    if (m_pCrf) {
      const double def = OptionDefault(*m_pCrf);
      // A negative crf default means the encoder picks its own, so a typical value stands in: 23
      // on the scale of 51 gives about 0.55, and 32 on 63 gives about 0.49.
      info.dDefaultQuality = CrfQuality(def >= 0 ? def : m_dCrfScale > 51 ? 32.0 : 23.0);
    } else {
      info.dDefaultQuality = QscaleQuality(kQscaleDefault);
    }
    return true;
  }
  bool GetKeyFrameRate(int& n) override {
    n = m_pCtx->gop_size > 0 ? m_pCtx->gop_size : -1;
    return true;
  }
  bool GetPFramesPerKey(int& n) override {
    n = m_pCtx->max_b_frames >= 0 ? m_pCtx->max_b_frames : -1;
    return true;
  }
  // Leaves -1 in d when neither a crf nor a global quality is set, which UpdateControls replaces
  // with the default.
  bool GetQuality(double& d) override {
    d = -1.0;
    if (m_pCrf) {
      double crf = -1.0;
      if (av_opt_get_double(m_pCtx->priv_data, "crf", 0, &crf) < 0) return false;
      if (crf >= 0) d = CrfQuality(crf);
    } else if (m_pCtx->global_quality > 0) {
      // global_quality is held in lambda units, so it is divided back to a quantiser scale: 472 /
      // 118 = 4, which QscaleQuality turns into 0.9.
      d = QscaleQuality(static_cast<double>(m_pCtx->global_quality) / FF_QP2LAMBDA);
    }
    return true;
  }
  bool GetWindowSize(int64_t& n) override {
    n = 1;
    return true;
  }

private:
  // Linear and inverted: crf 0 gives 1.0, and the scale's end or beyond gives 0.0.
  double CrfQuality(double crf) const { return crf >= m_dCrfScale ? 0.0 : 1.0 - crf / m_dCrfScale; }
  static double QscaleQuality(double q) { return q >= kQscaleWorst ? 0.0 : 1.0 - (q - 1.0) / (kQscaleWorst - 1.0); }

  const AVCodec* m_pCodec;
  std::unique_ptr<AVCodecContext, CodecContextFree> m_pCtx;
  // Points into the codec's own option table, so it is not freed here.
  const AVOption* m_pCrf = nullptr;
  double m_dCrfScale = 51.0;
  bool m_bKeyFrame = false, m_bBFrames = false, m_bQscale = false;
};

std::string Format(const char* pszFormat, double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pszFormat, d);
  return buf;
}
// The parameter is long long so that an int argument is widened to match %lld.
std::string FormatInt(const char* pszFormat, long long n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pszFormat, n);
  return buf;
}

}  // namespace

std::unique_ptr<IBoundVideoCompressor> CFfVideoCompressorCatalog::Bind(const std::string& strName, bool* pbFailed) {
  if (pbFailed) *pbFailed = false;
  // This list entry is no encoder. It returns null with the failure flag clear, so the dialog
  // shows no error for it.
  if (strName == kFullFramesUncompressed) return nullptr;
  void* it = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&it)) {
    if (codec->type != AVMEDIA_TYPE_VIDEO || !av_codec_is_encoder(codec)) continue;
    // The first encoder in FFmpeg's order that matches by either name wins; one without a long
    // name is compared by its short name.
    if (strName != (codec->long_name ? codec->long_name : codec->name) && strName != codec->name) continue;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
      if (pbFailed) *pbFailed = true;
      return nullptr;
    }
    return std::make_unique<CFfBoundCompressor>(codec, ctx);
  }
  return nullptr;
}

void CVideoCompressorOptionsRules::Fail(const std::string& strText) {
  // Batch mode too, on standard error: the reason of the run's exit code.
  m_reporter.Message(strText, ReportIcon::Error);
}

// The three steps build on one another: the query reads the bound compressor, and the controls
// read the flags and values the query left.
void CVideoCompressorOptionsRules::Init(std::vector<std::string> names, int nIndex) {
  m_names = std::move(names);
  m_nIndex = nIndex;
  FindCompressor();
  QueryCompressorInfo();
  UpdateControls();
}

void CVideoCompressorOptionsRules::SelectionChanged(int nIndex) {
  m_nIndex = nIndex;
  // Must come before FindCompressor, which returns early for an index outside the list and would
  // otherwise leave the previous compressor bound.
  m_pCompressor.reset();
  m_bBound = false;
  FindCompressor();
  QueryCompressorInfo();
  UpdateControls();
}

void CVideoCompressorOptionsRules::FindCompressor() {
  if (m_nIndex < 0 || static_cast<size_t>(m_nIndex) >= m_names.size()) return;
  bool bFailed = false;
  m_pCompressor = m_catalog.Bind(m_names[m_nIndex], &bFailed);
  m_bBound = m_pCompressor != nullptr;
  if (bFailed) Fail("Error: Can't bind to compressor object.");
}

void CVideoCompressorOptionsRules::QueryCompressorInfo() {
  // Cleared before the early returns, so that with no compressor, or after a failed GetInfo, each
  // setting is off. The stale current values do no harm, as they are read only under these flags.
  m_bCanQuality = m_bCanCrunch = m_bCanKeyFrame = m_bCanBFrame = m_bCanWindow = false;
  m_bPropertyPages = false;
  if (!m_pCompressor) return;
  m_bPropertyPages = m_pCompressor->HasPropertyPages();
  VideoCompressorInfo info;
  if (!m_pCompressor->GetInfo(info)) {
    Fail("Error: Can't access the compressor's configuration status.");
    return;
  }
  m_defaults = info;
  m_bCanQuality = info.nCapabilities & CompressionCaps_CanQuality;
  m_bCanCrunch = info.nCapabilities & CompressionCaps_CanCrunch;
  m_bCanKeyFrame = info.nCapabilities & CompressionCaps_CanKeyFrame;
  m_bCanBFrame = info.nCapabilities & CompressionCaps_CanBFrame;
  m_bCanWindow = info.nCapabilities & CompressionCaps_CanWindow;
  // The current value is read only for a supported setting. A failed read reports the error and
  // turns off that one setting, leaving the others usable.
  if (m_bCanQuality && !m_pCompressor->GetQuality(m_dCurQuality)) {
    Fail("Error: Can't access the compressor's current Quality setting.");
    m_bCanQuality = false;
  }
  if (m_bCanKeyFrame && !m_pCompressor->GetKeyFrameRate(m_nCurKeyFrameRate)) {
    Fail("Error: Can't access the compressor's current Key Frame Rate setting.");
    m_bCanKeyFrame = false;
  }
  if (m_bCanBFrame && !m_pCompressor->GetPFramesPerKey(m_nCurPFramesPerKey)) {
    Fail("Error: Can't access the compressor's current P Frames Per Key setting.");
    m_bCanBFrame = false;
  }
  if (m_bCanWindow && !m_pCompressor->GetWindowSize(m_nCurWindowSize)) {
    Fail("Error: Can't access the compressor's current Window Size setting.");
    m_bCanWindow = false;
  }
}

void CVideoCompressorOptionsRules::UpdateControls() {
  m_keyFrame = {m_bCanKeyFrame, {}};
  m_pFrames = {m_bCanBFrame, {}};
  m_quality = {m_bCanQuality, {}};
  m_window = {m_bCanWindow, {}};
  if (m_bCanKeyFrame) {
    m_keyFrame.strDefault = FormatInt("Default = %lld", m_defaults.nDefaultKeyFrameRate);
    // A current value of -1 is replaced by the default, so the edit box shows a real number, such
    // as 12, and not -1.
    m_nKeyFrameRate = m_nCurKeyFrameRate < 0 ? m_defaults.nDefaultKeyFrameRate : m_nCurKeyFrameRate;
  }
  if (m_bCanBFrame) {
    m_pFrames.strDefault = FormatInt("Default = %lld", m_defaults.nDefaultPFramesPerKey);
    m_nPFramesPerKey = m_nCurPFramesPerKey < 0 ? m_defaults.nDefaultPFramesPerKey : m_nCurPFramesPerKey;
  }
  if (m_bCanQuality) {
    m_quality.strDefault = Format("Default = %f (range = 0.0 to 1.0)", m_defaults.dDefaultQuality);
    m_dQuality = m_dCurQuality < 0 ? m_defaults.dDefaultQuality : m_dCurQuality;
  }
  if (m_bCanWindow) {
    m_window.strDefault = "Default = 1";
    m_nWindowSize = static_cast<int>(m_nCurWindowSize);
  }
}

void CVideoCompressorOptionsRules::TakeEdits(const std::string& strKeyFrameRate, const std::string& strPFrames,
                                             const std::string& strQuality, const std::string& strWindowSize) {
  auto takeInt = [](const std::string& s, int& n) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The number must reach the end of the text: "12" is taken, while "12x" and an empty text
    // leave the value alone.
    if (!s.empty() && *end == '\0') n = static_cast<int>(v);
  };
  takeInt(strKeyFrameRate, m_nKeyFrameRate);
  takeInt(strPFrames, m_nPFramesPerKey);
  takeInt(strWindowSize, m_nWindowSize);
  char* end = nullptr;
  const double q = std::strtod(strQuality.c_str(), &end);
  if (!strQuality.empty() && *end == '\0') m_dQuality = q;
}

std::string CVideoCompressorOptionsRules::KeyFrameText() const { return FormatInt("%lld", m_nKeyFrameRate); }
std::string CVideoCompressorOptionsRules::PFramesText() const { return FormatInt("%lld", m_nPFramesPerKey); }
std::string CVideoCompressorOptionsRules::QualityText() const { return Format("%g", m_dQuality); }
std::string CVideoCompressorOptionsRules::WindowSizeText() const { return FormatInt("%lld", m_nWindowSize); }
