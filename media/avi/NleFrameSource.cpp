// The frames of a black video export: range, keys and content (see NleBlackVideo.h).
#include "media/avi/NleBlackVideo.h"

#include <algorithm>

#include "codec/CCapEncoder.h"
#include "codec/CTeletextCache.h"
#include "codec/CTeletextEncoder.h"
#include "codec/CTeletextVbiRenderer.h"
#include "codec/Cea608Codes.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDataService.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/DeviceAttribsBlock.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "video/export/CSubtitleImageRender.h"

// Turns the document's captions into per-frame content and keys for the black-video containers.
// Prepare comes first: it fixes type, size and range and builds the one state object that the
// content kind needs. Step, or Advance directly, then computes the frames in ascending order,
// leaving the result in the shared line buffers or pixel array and in the two key halves, from
// which a container decides whether to draw or reuse. The line-21 and teletext encoders are asked
// for new data on each call, so a frame must be advanced even when its picture is reused.
struct CNleFrameSource::Line21State {
  CCaptionCache cache;
  CCapEncoder encoder;
  CLine21WaveformGenerator gen1, gen2;
  uint16_t last1 = 0x8080, last2 = 0x8080;
};

struct CNleFrameSource::TeletextState {
  CTeletextCache pages;
  CTeletextEncoder encoder;
  CTeletextVbiRenderer vbi;
};

struct CNleFrameSource::SubtitleState {
  explicit SubtitleState(const CQuilloDoc& doc, IReporter* p) : render(doc, p) {}
  CSubtitleImageRender render;
};

void NleHdFrameSize(int nVideoMode, int& nWidth, int& nHeight) {
  switch (nVideoMode) {
    case 1: nWidth = 720, nHeight = 576; break;
    case 3: nWidth = 1280, nHeight = 720; break;
    case 4: nWidth = 1920, nHeight = 1080; break;
    case 5: nWidth = 3840, nHeight = 2160; break;
    default: nWidth = 720, nHeight = 480; break;
  }
}

// Rows follow the VideoFrameRate index: index 2 gives 40000 microseconds and rate 2500, which is
// 25 frames a second at scale 100. An index outside 0 to 7 takes row 1, 29.97.
void NleAviRate(int nIndex, uint32_t& nMicro, uint32_t& nFactor, uint32_t& nRate) {
  struct Row {
    uint32_t micro, factor, rate;
  };
  static constexpr Row kRows[8] = {{33333, 15, 3000}, {33366, 15, 2997}, {40000, 13, 2500}, {41667, 12, 2400},
                                   {41708, 12, 2398}, {20000, 25, 5000}, {16683, 30, 5994}, {16666, 30, 6000}};
  const Row& r = nIndex >= 0 && nIndex < 8 ? kRows[nIndex] : kRows[1];
  nMicro = r.micro;
  nFactor = r.factor;
  nRate = r.rate;
}

int NleQuickTimeScale(int nIndex) {
  static constexpr int kScales[8] = {3000, 2997, 2500, 2400, 2398, 5000, 5994, 6000};
  return nIndex >= 0 && nIndex < 8 ? kScales[nIndex] : 2997;
}

// Document, options and context are kept as references, so they must outlive this object.
CNleFrameSource::CNleFrameSource(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx)
    : m_doc(doc), m_options(options), m_ctx(ctx) {}

CNleFrameSource::~CNleFrameSource() { EndRender(); }

// The IsActive test lets a container end the rendering early and the destructor call this again,
// and it skips a renderer whose Begin failed.
void CNleFrameSource::EndRender() {
  if (m_pSubtitles && m_pSubtitles->render.IsActive()) m_pSubtitles->render.End();
}

// Scales a document frame number by m_nF1 / m_nF2 for the HD types; the other types keep the
// document's count. With 8 and 10, frame 131 becomes 104 rounded down or 105 rounded up.
int64_t CNleFrameSource::ToExportFrames(int64_t n, bool bRoundUp) const {
  if (!IsHd()) return n;
  const int64_t v = int64_t(m_nF1) * n;
  return bRoundUp ? (v + m_nF2 - 1) / m_nF2 : v / m_nF2;
}

int CNleFrameSource::Prepare(int nType, int nWaveHigh) {
  m_nType = nType;
  IReporter& reporter = m_ctx.Reporter();
  const int mode = m_doc.GetTimeCodeMode();
  switch (nType) {
    case 37: case 38: m_kind = Content::Line21; break;
    case 106: m_kind = Content::Teletext; break;
    default: m_kind = Content::Subtitles; break;
  }
  m_nWidth = 720;
  m_nHeight = nType == 106 ? 608 : 486;
  if (IsHd()) NleHdFrameSize(m_doc.GetVideoMode(), m_nWidth, m_nHeight);

  // The range.
  const CTimecode start(m_options.NleTimeCodeOffset, mode), end(m_options.NleTimeCodeEnd, mode);
  int64_t first = start.GetFrames(), last = end.GetFrames();
  // Equal times are refused as well. Since the last frame belongs to the range, an accepted range
  // has at least two document frames, and FrameCount cannot wrap below zero.
  if (last <= first) {
    // Batch mode too, on standard error, with the range and what is wrong with it.
    std::string why = "ERROR: Invalid Start Time Code or End Time Code.";
    if (reporter.IsBatchMode())
      why += m_options.NleTimeCodeEnd.empty() || last == 0
                 ? "\n\nNo end time code is given (ExportEndTimeCode); the video starts at " + start.GetText() + "."
                 : "\n\nThe end time code " + end.GetText() + " is not after the start time code " +
                       start.GetText() + ".";
    reporter.Message(why, ReportIcon::Error);
    return kNleGeneralFailure;
  }
  // The start rounds down and the end up, so the converted range covers the whole requested one.
  // With factors 8 and 10, frames 100 to 131 become 80 to 105. The factors must be set before the
  // first ToExportFrames call, and FindNextSubtitle uses them again later.
  if (IsHd()) {
    const int rate = m_options.ExportHdFrameRate;
    m_nF1 = mode == 3 ? 10 : 8;
    m_nF2 = rate == 3 || rate == 4 ? 10 : rate >= 5 && rate <= 7 ? 4 : 8;
    first = ToExportFrames(first, false);
    last = ToExportFrames(last, true);
  }
  m_nFirst = static_cast<uint32_t>(first);
  m_nLast = static_cast<uint32_t>(last);

  if (m_kind == Content::Line21) {
    m_pLine21 = std::make_unique<Line21State>();
    Line21State& s = *m_pLine21;
    const int startColumn = m_options.NleStartColumn & 0xFFFF;
    // The run-in is drawn only here; Advance redraws just the data bits, in the same buffers and
    // with the same two generators.
    s.gen1.GenerateRunIn(m_line1, 0, nWaveHigh, startColumn);
    s.gen2.GenerateRunIn(m_line2, 0, nWaveHigh, startColumn);
    // The null pairs are drawn once, so that every frame carries a whole line-21 signal.
    s.gen1.GenerateDataBits(m_line1, 0x80, 0x80);
    s.gen2.GenerateDataBits(m_line2, 0x80, 0x80);
    CCaptionControl own;
    ICaptionDataService& service = m_ctx.pCaptionData ? *m_ctx.pCaptionData : own;
    const int built = service.EncodeProgramToCache(m_doc, CaptionCacheEncodeRequest{}, s.cache, reporter);
    // An empty cache and a service that reports no output both count as a document without
    // captions; other errors go to the caller unchanged.
    if (built != 0 || s.cache.IsEmpty()) return built == 0 || built == kFormatNoOutput ? kErrFormatNoRows : built;
    s.encoder.Configure(m_doc.GetVideoFrameRate(), mode, m_nFirst, true);
  } else if (m_kind == Content::Teletext) {
    m_pTeletext = std::make_unique<TeletextState>();
    TeletextState& s = *m_pTeletext;
    CEbuStlFile stl;
    if (stl.ExportToTeletextCache(m_doc, m_options, &s.pages, m_ctx) != 0 || s.pages.IsEmpty())
      return kErrFormatNoRows;
    int page = m_options.TeletextPage;
    if (page < 100 || page > 899) page = 888;
    int words[12] = {};
    words[1] = 12;
    // The magazine digit 8 is passed as 0, and the last two digits are packed as one hexadecimal
    // digit each: page 888 gives 0 and 0x88, page 150 gives 1 and 0x50.
    words[3] = page / 100 == 8 ? 0 : page / 100;
    words[4] = (page / 10 % 10) * 16 + page % 10;
    if (m_options.TeletextVbiLineF1 != 0) {
      words[5] = m_options.TeletextVbiLineF1;
      words[6] = m_options.TeletextVbiLineF2;
    } else {
      // Without a field 1 line, the field 2 line moves into the first slot and the second stays
      // empty.
      words[5] = m_options.TeletextVbiLineF2;
      words[6] = 0;
    }
    words[10] = m_options.TeletextFillerType;
    words[11] = m_options.TeletextNationalOption;
    s.encoder.SetPageSettings(words);
    s.encoder.Configure(2, mode, m_nFirst);
    s.vbi.Reset();
  } else {
    m_pSubtitles = std::make_unique<SubtitleState>(m_doc, &reporter);
    SubtitleRenderSetup setup;
    setup.nDeviceType = IsHd() ? 46 : 17;
    if (IsHd()) {
      setup.nRasterWidth = m_nWidth;
      setup.nRasterHeight = m_nHeight;
    } else {
      setup.nRasterWidth = 720;
      setup.nRasterHeight = 480;
    }
    DeviceAttribsBlock block;
    // A document without attributes for this device type is rendered with the default subtitle
    // block.
    if (!m_doc.GetDeviceAttribs(block, setup.nDeviceType))
      block = CSubtitleImageRender::BatchSubtitleBlock(SubtitleStyleOverrides{});
    setup.attribs = block;
    m_doc.GetCaptionFont(setup.font);
    if (!m_pSubtitles->render.Begin(setup)) {
      if (reporter.IsBatchMode() && m_pSubtitles->render.FontStatus() != 0) {
        reporter.Message("ERROR: The caption font \"" + Utf16ToUtf8(setup.font.FaceName()) + "\" cannot be used.",
                         ReportIcon::Error);
        return kNleFontProblem;
      }
      return kNleGeneralFailure;
    }
    m_pixels.assign(size_t(m_nWidth) * size_t(m_nHeight), 0);
  }
  return 0;
}

// m_nKey2 still counts the rendered subtitles while none is showing, so the gaps after the third
// and fourth would have keys 0x10003 and 0x10004. Both become 0x10000 here, and one stored blank
// frame serves every gap.
uint32_t CNleFrameSource::ReuseKey() const {
  return m_kind == Content::Subtitles && m_nKey1 == 1 ? 0x10000u : PackedKey();
}

// Escape is checked before Advance, so after an abort frame n has not been computed and the
// container must not draw it.
bool CNleFrameSource::Step(uint32_t n, IReporter& reporter, NleBlackVideoResult& result) {
  reporter.StepProgress(static_cast<int>(n));
  if (reporter.EscapeAbort("Abort export NLE ?")) {
    result.bAborted = true;
    return false;
  }
  Advance(n);
  return true;
}

bool CNleFrameSource::TeletextLine(int nField, int& nRow) const {
  nRow = m_nTeletextRow[nField ? 1 : 0];
  return nRow >= 0;
}

// Moves on from m_nNextRow (rows count from 1) to the next subtitle that starts inside the range
// and renders successfully. On FALSE the old times stay; they have already run out, so nothing is
// shown.
bool CNleFrameSource::FindNextSubtitle() {
  const int rows = m_doc.GetRowCount();
  const int reduction = m_ctx.device.bEnaBlankFrames && m_ctx.device.nBlankFrames > 0 ? m_ctx.device.nBlankFrames : 0;
  while (m_nNextRow <= rows) {
    const int row = m_nNextRow;
    CTimecode in, out;
    bool bIn = false, bOut = false;
    m_doc.GetRowTimes(row, in, out, bIn, bOut);
    if (!bIn) {
      ++m_nNextRow;
      continue;
    }
    int64_t inF = in.GetFrames(), outF;
    if (!bOut) {
      // A subtitle without an out time lasts 150 document frames, counted before the conversion to
      // export frames.
      outF = inF + 150;
    } else {
      outF = out.GetFrames();
      // The blank gap is taken off only if some duration remains: with in 100, out 110 and a
      // reduction of 2 the end is 108, but a reduction of 10 leaves it at 110.
      if (reduction > 0 && outF - reduction > inF) outF -= reduction;
    }
    // One caption can span several rows. The maximum keeps lastRow from falling below row, so the
    // search always moves forward and ends.
    const int lastRow = std::max(row, m_doc.GetCaptionLastRow(row));
    m_nNextRow = lastRow + 1;
    inF = ToExportFrames(inF, false);
    outF = ToExportFrames(outF, false);
    if (inF < int64_t(m_nFirst)) continue;
    // The pixel array is reused, so the previous subtitle must be wiped before the next one is
    // drawn.
    std::fill(m_pixels.begin(), m_pixels.end(), 0u);
    // The non-HD picture has 486 rows but the rendering 480. As the array is bottom-up, the
    // rendering fills the lower 480 picture rows and the top six stay transparent.
    const int32_t w = IsHd() ? m_nWidth : 720, h = IsHd() ? m_nHeight : 480;
    RenderRect written;
    if (m_pSubtitles->render.RenderRowsToImage(row, lastRow, w, h, m_pixels.data(), m_pixels.size(), written)) {
      ++m_nRendered;
      m_nSubIn = inF;
      m_nSubOut = outF;
      m_rcSubtitle = written;
      return true;
    }
  }
  return false;
}

void CNleFrameSource::Advance(uint32_t n) {
  if (m_kind == Content::Line21) {
    Line21State& s = *m_pLine21;
    s.encoder.QueueCachedData(n, s.cache);
    uint8_t a1, b1, a2, b2;
    s.encoder.GetNextPair(0, &a1, &b1);
    s.encoder.GetNextPair(1, &a2, &b2);
    const uint16_t p1 = static_cast<uint16_t>(Cea608OddParity(a1) << 8 | Cea608OddParity(b1));
    const uint16_t p2 = static_cast<uint16_t>(Cea608OddParity(a2) << 8 | Cea608OddParity(b2));
    // Equal pairs give equal waveforms, so a line is redrawn only on a change. The initial 0x8080
    // matches the null pairs Prepare has drawn; the two must stay in step.
    if (p1 != s.last1) {
      s.gen1.GenerateDataBits(m_line1, static_cast<uint8_t>(p1 >> 8), static_cast<uint8_t>(p1));
      s.last1 = p1;
    }
    if (p2 != s.last2) {
      s.gen2.GenerateDataBits(m_line2, static_cast<uint8_t>(p2 >> 8), static_cast<uint8_t>(p2));
      s.last2 = p2;
    }
    m_nKey1 = p1;
    m_nKey2 = p2;
    return;
  }
  if (m_kind == Content::Teletext) {
    TeletextState& s = *m_pTeletext;
    uint8_t pk1[CTeletextEncoder::kMaxSdpBytes + 8], pk2[CTeletextEncoder::kMaxSdpBytes + 8];
    size_t n1 = 0, n2 = 0;
    // The line buffers keep their old samples, so a row of -1 is what tells the container that a
    // field has no line in this frame.
    m_nTeletextRow[0] = m_nTeletextRow[1] = -1;
    const int count = s.encoder.EncodeFrame(s.pages, pk1, &n1, pk2, &n2);
    bool bDrawn = false;
    for (int k = 0; k < count; ++k) {
      CTeletextVbiLine lines[CTeletextVbiRenderer::kMaxLines];
      const int got = s.vbi.Render(k == 0 ? pk1 : pk2, k == 0 ? n1 : n2, lines);
      for (int i = 0; i < got && i < 2; ++i) {
        const int line = lines[i].m_nLine;
        if (line <= 0) continue;
        const bool field2 = line > 313;
        const int row = field2 ? 2 * line - 639 : 2 * line - 14;
        if (row < 0 || row >= m_nHeight) continue;  // rows outside the picture are not drawn
        int16_t* buf = field2 ? m_line2 : m_line1;
        for (int x = 0; x < 720; ++x) buf[x] = lines[i].m_samples[x];
        m_nTeletextRow[field2 ? 1 : 0] = row;
        bDrawn = true;
      }
    }
    // A frame with teletext lines is new every time; frames without any all look alike.
    m_nKey1 = bDrawn ? 2 : 1;
    m_nKey2 = bDrawn ? static_cast<uint16_t>(n & 0xFFFF) : 0;
    return;
  }
  // Looks for the next subtitle only once the current one has ended, so a subtitle that overlaps
  // its predecessor appears when that one's out frame is reached. The out frame itself no longer
  // shows the subtitle.
  if (!m_bSearched || int64_t(n) >= m_nSubOut) {
    m_bSearched = true;
    FindNextSubtitle();
  }
  m_bShows = m_nSubIn >= 0 && m_nSubIn <= int64_t(n) && int64_t(n) < m_nSubOut;
  m_nKey1 = m_bShows ? 2 : 1;
  m_nKey2 = m_nRendered;
}
