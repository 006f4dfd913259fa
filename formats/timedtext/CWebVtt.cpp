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

// Bold is no attribute of the caption device: it is taken from the row's text onto the laid-out characters,
// matched in order (a layout keeps the characters in their order, moving only blanks and line breaks).
void AddBoldOfContent(const CRichTextContent& content, std::vector<CVttLayoutLine>& lines) {
  bool anyBold = false;
  for (size_t j = 0; j < content.text.size() && !anyBold; ++j) anyBold = (CueAttrsOf(content.FormatAt(j)) & kCueBold) != 0;
  if (!anyBold) return;
  constexpr size_t kLookAhead = 8;  // a character the layout changed is passed over, not searched for
  size_t k = 0;
  for (CVttLayoutLine& line : lines) {
    if (line.attrs.size() < line.chars.size()) line.attrs.resize(line.chars.size(), 0);
    for (size_t i = 0; i < line.chars.size(); ++i) {
      if (line.chars[i] == u' ') continue;
      size_t j = k;
      while (j < content.text.size() && j < k + kLookAhead && content.text[j] != line.chars[i]) ++j;
      if (j >= content.text.size() || content.text[j] != line.chars[i]) continue;
      if (CueAttrsOf(content.FormatAt(j)) & kCueBold) line.attrs[i] |= kVttLayoutBold;
      k = j + 1;
    }
    // A blank between two bold characters is bold.
    int lastBold = -1;
    for (size_t i = 0; i < line.chars.size(); ++i) {
      if (line.chars[i] == u' ') continue;
      if (line.attrs[i] & kVttLayoutBold) {
        for (size_t b = static_cast<size_t>(lastBold + 1); lastBold >= 0 && b < i; ++b) line.attrs[b] |= kVttLayoutBold;
        lastBold = static_cast<int>(i);
      } else {
        lastBold = -1;
      }
    }
  }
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
  CaptionLayoutInfo info{};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  const int mode = horzMode & 0x0F;
  info.Justify = mode == 8 ? kCapJustLeft : mode;
  info.BlockPos = mode == 8 ? 0 : mode;
  info.Indent = mode == 8 ? column : 0;
  // The cell text of one row after another: the buffers keep their storage on the thread.
  thread_local std::u16string text;
  thread_local std::vector<uint16_t> attribs;
  // The row as a control holding it shows it with its surplus paragraph marks cleaned up.
  int rc = facade.LayoutCaptionContent(content, true, info, text, attribs);
  if (rc != 0) return rc;
  // The lines are filled in place: a writer that lays out row after row reuses their storage.
  size_t n = 0;
  for (int r = 0; r < info.RowCount && r < 4; ++r) {
    const CaptionLayoutRow& row = info.Rows[r];
    int b = std::max(0, row.Start), e = std::min<int>(row.End, static_cast<int>(text.size()) - 1);
    while (b <= e && (text[b] == u' ' || text[b] == u'\r')) ++b;
    while (e >= b && (text[e] == u' ' || text[e] == u'\r')) --e;
    if (b > e) continue;
    if (n == lines.size()) lines.emplace_back();
    CVttLayoutLine& line = lines[n++];
    line.chars.assign(text, static_cast<size_t>(b), static_cast<size_t>(e - b + 1));
    if (e < static_cast<int>(attribs.size())) {
      line.attrs.assign(attribs.begin() + b, attribs.begin() + e + 1);
    } else {
      line.attrs.clear();
      for (int i = b; i <= e; ++i) line.attrs.push_back(i < static_cast<int>(attribs.size()) ? attribs[i] : 0);
    }
  }
  lines.resize(n);
  return lines.empty() ? 9207 : 0;
}

std::vector<CVttLayoutLine> VttParagraphLayout(const std::string& rtf) {
  std::vector<CVttLayoutLine> out;
  VttParagraphLayout(ReadRowRtf(rtf), out);
  return out;
}

std::vector<CVttLayoutLine> VttParagraphLayout(const CRichTextContent& content) {
  std::vector<CVttLayoutLine> out;
  VttParagraphLayout(content, out);
  return out;
}

void VttParagraphLayout(const CRichTextContent& content, std::vector<CVttLayoutLine>& lines) {
  size_t n = 0;
  bool open = false;
  for (size_t i = 0; i < content.text.size(); ++i) {
    const char16_t ch = content.text[i];
    if (ch == u'\r') {
      open = false;
      continue;
    }
    if (ch == u'\n') continue;
    if (!open) {
      if (n == lines.size()) lines.emplace_back();
      lines[n].chars.clear();
      lines[n].attrs.clear();
      ++n;
      open = true;
    }
    const uint8_t a = CueAttrsOf(content.FormatAt(i));
    lines[n - 1].chars.push_back(ch);
    lines[n - 1].attrs.push_back(((a & kCueItalic) ? 0x10 : 0) | ((a & kCueUnderline) ? 0x20 : 0));
  }
  lines.resize(n);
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
  int result = 0, written = 0;
  std::string lastStart;
  bool haveLastStart = false;
  CRowContentReader rows(doc);
  std::vector<CVttLayoutLine> lines;
  std::string timing;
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
      followingHasText = blankFrames && last + 1 <= count && rows.IsVisible(last + 1) &&
                         !ContinuesInNextCaption(doc, v, last, last + 1);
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
    timing = startText;
    timing += " --> ";
    timing += stopText;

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
        if (!options.layout || options.layout(rtf, horzMode | 0x40, column, lines) != 0) VttParagraphLayout(rtf, lines);
        AddBoldOfContent(rtf, lines);
        int width = 0;
        for (const auto& l : lines) width = std::max(width, static_cast<int>(l.chars.size()));
        out += timing;
        AppendVttCueSettings(out, h, vpos, justify, width, std::max<int>(1, lines.size()));
        out += '\n';
        for (const auto& l : lines) {
          AppendVttLayoutLine(out, l);
          out += '\n';
        }
        out += '\n';
      } else {
        if (!wroteTiming) {
          out += timing + "\n";
          wroteTiming = true;
        }
        bool first = true;
        if (const CRichTextContent* content = rows.Content(r))
          AppendContentLines(out, *content, CueLineStyle::WebVttRich, first, "", "\n");
      }
    }
    if (options.bOmitCueSettings && wroteTiming) out += "\n";
    // The text goes to the sink as it grows: a long file is never held whole.
    if (out.size() >= kCueFlushBytes) {
      sink.Write(out);
      out.clear();
    }
    v = last;
    ++written;
    if (reporter.EscapeAbort("Abort WebVTT file generation ?")) {
      result = -2;
      reporter.NoteKeptCaptions(written);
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
    FormatCap_None,
    FormatOpt_None, true};
