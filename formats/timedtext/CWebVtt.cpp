// WebVTT caption file writer.
#include "formats/timedtext/CWebVtt.h"

#include <algorithm>

#include "devices/CCaptionControl.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "document/RtfReader.h"
#include "formats/timedtext/SrtVttReader.h"
#include "formats/timedtext/SubRipFile.h"
#include "formats/common/CueRichText.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/TimedRows.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// The row's text with a paragraph mark that directly follows another removed: no empty lines.
CCueText RowLines(const CRichTextContent& content) {
  CCueText lines;
  for (CCueLine& l : RichTextToCueText(content))
    if (!l.PlainText().empty()) lines.push_back(std::move(l));
  return lines;
}

CRichTextContent ReadRowRtf(const std::string& rtf) {
  CRichTextContent content;
  if (!rtf.empty()) CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
  return content;
}

// Milliseconds of an "hh:mm:ss.mmm" text this writer made.
double ParseClockMs(const std::string& text) {
  int64_t ms = 0;
  ReadFixedClock(text, 3, ms);
  return static_cast<double>(ms);
}

}  // namespace

int VttDeviceLayout(ICaptionDataService& facade, const std::string& rtf, int horzMode, int column,
                    std::vector<CVttLayoutLine>& lines) {
  CCaptionEditCtrl ctrl;
  ctrl.SetRtf(rtf);
  return VttDeviceLayout(facade, ctrl.Content(), horzMode, column, lines);
}

int VttDeviceLayout(ICaptionDataService& facade, const CRichTextContent& content, int horzMode, int column,
                    std::vector<CVttLayoutLine>& lines) {
  CCaptionEditCtrl ctrl;
  ctrl.SetContent(content);
  ctrl.CleanUpSpaces(CCaptionEditCtrl::CleanSurplusBreaks);
  CaptionLayoutInfo info{};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  const int mode = horzMode & 0x0F;
  info.Justify = mode == 8 ? kCapJustLeft : mode;
  info.BlockPos = mode == 8 ? 0 : mode;
  info.Indent = mode == 8 ? column : 0;
  std::u16string text;
  std::vector<uint16_t> attribs;
  int rc = facade.LayoutCaptionCell(ctrl, info, text, attribs);
  if (rc != 0) return rc;
  lines.clear();
  for (int r = 0; r < info.RowCount && r < 4; ++r) {
    const CaptionLayoutRow& row = info.Rows[r];
    int b = std::max(0, row.Start), e = std::min<int>(row.End, static_cast<int>(text.size()) - 1);
    while (b <= e && (text[b] == u' ' || text[b] == u'\r')) ++b;
    while (e >= b && (text[e] == u' ' || text[e] == u'\r')) --e;
    CVttLayoutLine line;
    for (int i = b; i <= e; ++i) {
      line.chars.push_back(text[i]);
      line.attrs.push_back(i < static_cast<int>(attribs.size()) ? attribs[i] : 0);
    }
    if (!line.chars.empty()) lines.push_back(std::move(line));
  }
  return lines.empty() ? 9207 : 0;
}

std::vector<CVttLayoutLine> VttParagraphLayout(const std::string& rtf) {
  return VttParagraphLayout(ReadRowRtf(rtf));
}

std::vector<CVttLayoutLine> VttParagraphLayout(const CRichTextContent& content) {
  std::vector<CVttLayoutLine> out;
  for (const CCueLine& line : RowLines(content)) {
    CVttLayoutLine l;
    for (const auto& run : line.runs) {
      uint16_t a = ((run.attrs & kCueItalic) ? 0x10 : 0) | ((run.attrs & kCueUnderline) ? 0x20 : 0);
      l.chars += run.text;
      l.attrs.insert(l.attrs.end(), run.text.size(), a);
    }
    out.push_back(std::move(l));
  }
  return out;
}

int CWebVtt::Export(const CQuilloDoc& doc, const CWebVttOptions& options, CByteSink& sink, IReporter& reporter) {
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.nExportFrameRate);
  m_bTraceOpen = false;
  std::string& out = m_strBuffer;
  out = "\xEF\xBB\xBFWEBVTT\n\n";
  const int count = doc.GetRowCount();
  if (count == 0) {
    sink.Write(out);  // the header; the failure leaves no file
    CloseTraceFile();
    return kErrFormatNoRows;
  }
  // Cues are timed: without a timed caption row there is nothing to write.
  if (const int error = RequireTimedCaptionRow(doc, reporter)) {
    CloseTraceFile();
    return error;
  }
  reporter.BeginProgress(1, count, 191);
  const bool blankFrames = options.bEnaBlankFrames && options.nBlankFrames > 0;
  int result = 0;
  std::string lastStart;
  bool haveLastStart = false;
  CRowContentReader rows(doc);
  const CRichTextContent none;
  for (int v = 1; v <= count; ++v) {
    reporter.StepProgress(v);
    if (!rows.IsVisible(v)) continue;
    int last = v;
    CTimecode start(0, mode), stop(0, mode);
    bool hasStart = doc.GetStartTime(v, start);
    std::string startText = "00:00:00.000", stopText = "00:00:00.000";
    bool followingHasText = false;
    if (hasStart) {
      startText = start.FormatRealTime(RT_FORM_MILLISECONDS, rate);
      last = std::max(v, doc.GetCaptionLastRow(v));
      followingHasText = blankFrames && last + 1 <= count && rows.IsVisible(last + 1);
    }
    if (doc.GetStopTime(v, stop) && stop > start) {
      if (followingHasText) {
        CTimecode moved = stop - options.nBlankFrames;
        if (moved > start) stop = moved;
      }
      stopText = stop.FormatRealTime(RT_FORM_MILLISECONDS, rate);
    } else {
      // Nothing ends this caption: a cue must end after it starts.
      CTimecode end(0, mode);
      end.FromMilliseconds(start.ToMilliseconds(rate) + kOpenEndedCaptionMs, rate);
      stopText = end.FormatRealTime(RT_FORM_MILLISECONDS, rate);
    }
    // Cue starts never go back in a WebVTT file: a row that starts before the cue written last (a paint-on
    // change of a caption still on screen) starts with it.
    if (haveLastStart && startText < lastStart) {
      startText = lastStart;
      if (stopText <= startText) {
        CTimecode later(0, mode);
        later.FromMilliseconds(ParseClockMs(startText) + 1000.0 / rate + 1, rate);
        stopText = later.FormatRealTime(RT_FORM_MILLISECONDS, rate);
      }
    }
    lastStart = startText;
    haveLastStart = true;
    const std::string timing = startText + " --> " + stopText;

    bool wroteTiming = false;
    for (int r = v; r <= last; ++r) {
      if (!options.bOmitCueSettings) {
        if (!rows.IsVisible(r)) continue;
        const CRichTextContent& rtf = *rows.Content(r);
        float h = -1.0f, vpos = -2.0f;
        int16_t justify = 0;
        if (!doc.GetHorzPos(r, h)) h = 0.0f;
        doc.GetVertPos(r, vpos);
        if (!doc.GetJustify(r, justify)) justify = 1;
        int horzMode = h == 0.0f ? 1 : h == -1.0f ? 2 : h == -2.0f ? 4 : 8;
        int column = horzMode == 8 ? static_cast<int>(h * 32 + 0.5) : 0;
        std::vector<CVttLayoutLine> lines;
        if (!options.layout || options.layout(rtf, horzMode | 0x40, column, lines) != 0) lines = VttParagraphLayout(rtf);
        int width = 0;
        for (const auto& l : lines) width = std::max(width, static_cast<int>(l.chars.size()));
        CVttCueSettingsOut s = ComputeVttCueSettings(h, vpos, justify, width, std::max<int>(1, lines.size()));
        out += timing + " align:" + s.align + " line:" + s.line + " position:" + s.position + " size:" + s.size + "\n";
        for (const auto& l : lines) {
          AppendVttLayoutLine(out, l);
          out += "\n";
        }
        out += "\n";
      } else {
        if (!wroteTiming) {
          out += timing + "\n";
          wroteTiming = true;
        }
        const CRichTextContent* content = rows.Content(r);
        for (const CCueLine& line : RowLines(content ? *content : none)) {
          AppendVttRichLine(out, line);
          out += "\n";
        }
      }
    }
    if (options.bOmitCueSettings && wroteTiming) out += "\n";
    // The text goes to the sink as it grows: a long file is never held whole.
    if (out.size() >= kCueFlushBytes) {
      sink.Write(out);
      out.clear();
    }
    v = last;
    if (reporter.EscapeAbort("Abort WebVTT file generation ?")) {
      result = -2;
      break;
    }
  }
  out += "\n";
  sink.Write(out);
  out.clear();
  reporter.EndProgress();
  CloseTraceFile();
  return result;
}

namespace {

int ReadWebVtt(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadSrtWebVtt(source, CueFormat::WebVtt, doc, CueImportOptionsFrom(options), ctx.Reporter());
}

int WriteWebVtt(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  CWebVttOptions o;
  o.nExportFrameRate = options.ExportFrameRate;
  o.bOmitCueSettings = options.OmitCueSettings != 0;
  o.bEnaBlankFrames = ctx.device.bEnaBlankFrames;
  o.nBlankFrames = ctx.device.nBlankFrames;
  // Rows are laid out as the current caption device shows them; a document on its own lays them out for the
  // document's device type.
  CCaptionControl own;
  ICaptionDataService* facade = ctx.pCaptionData;
  if (!facade) {
    own.SelectDevice(doc.m_nCurrentDeviceType);
    facade = &own;
  }
  o.layout = [facade](const CRichTextContent& content, int horzMode, int column, std::vector<CVttLayoutLine>& lines) {
    return VttDeviceLayout(*facade, content, horzMode, column, lines);
  };
  CWebVtt writer;
  const int result = writer.Export(doc, o, sink, ctx.Reporter());
  // The operator's stop (-2) keeps what was written.
  return result == -2 ? 0 : result;
}

}  // namespace

const FormatFunctions g_WebVttFunctions = {
    nullptr, ReadWebVtt, WriteWebVtt,
    FormatCap_Text | FormatCap_StartTimes | FormatCap_StopTimes | FormatCap_Positions | FormatCap_Italic |
        FormatCap_Underline,
    FormatOpt_None};
