// Spruce and DVD Studio Pro STL scripts: reader and writer.
#include "formats/broadcast/CSpruceStlFile.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CapDevCharTable.h"
#include "document/CQuilloDoc.h"
#include "document/DeviceAttribsBlock.h"
#include "document/ExportOptions.h"
#include "document/ParseVersionString.h"
#include "formats/broadcast/ScriptSupport.h"
#include "formats/common/CaptionTextLineReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "formats/common/TimedRows.h"

namespace {

// Turns subtitle scripts into caption rows and back. The reader takes one line at a time: settings
// lines change the font or the alignment that later cues receive, and cue lines become text rows,
// with empty rows where the screen goes blank between them. The writer first has the margins
// confirmed, then builds the whole script in memory and hands it to the sink only when no start
// time ran backwards. Both sides share the "^" and "|" notation and the music note, which the
// document holds as U+00A7 and a byte script as the UTF-8 bytes of U+266A.
constexpr char16_t kMusicNote = 0x00A7;


std::string UpperAscii(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(std::toupper(static_cast<int>(c))) : '?');
  return out;
}

bool HasDigit(std::u16string_view s) {
  for (char16_t c : s)
    if (c >= u'0' && c <= u'9') return true;
  return false;
}

}  // namespace

int LoadSpruceStl(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  // FF FE at the start marks UTF-16 little-endian. Any other file is read as bytes, which are
  // translated one by one when the cue text is taken apart.
  const bool wide = source.Size() >= 2 && source.Data()[0] == 0xFF && source.Data()[1] == 0xFE;
  IReporter& reporter = ctx.Reporter();
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 176);
  const int mode = doc.GetTimeCodeMode();
  const CHARFORMAT2W base = ComposeBaseFormat(doc);
  CHARFORMATW font;
  doc.GetCaptionFont(font, ctx.device.bCaptionDevice);
  // Centre and bottom until a settings line says otherwise. Both values outlive the cue, so an
  // alignment holds for all later rows until the next such line.
  float h = -1.0f, v = -2.0f;
  CTimecode prevOut(0, mode), lastOut(0, mode);
  bool anyCue = false;
  std::u16string raw;
  CComposedText text;
  while (ReadTextLine(source, raw, wide ? 1 : 0)) {
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    const std::u16string line = TrimWhite(raw);
    // Empty lines (a CR LF line end gives one) carry nothing.
    if (line.empty()) continue;
    if (line.size() >= 2 && line[0] == u'/' && line[1] == u'/') continue;
    if (line[0] == u'$') {
      // The key is what stands before the first space. Keys without a branch below, such as the
      // writer's own $Bold and $XOffset, are skipped without effect.
      const size_t space = line.find(u' ');
      const std::string key = UpperAscii(std::u16string_view(line).substr(0, space));
      std::u16string value;
      const size_t eq = line.find(u'=');
      if (eq != std::u16string::npos) {
        size_t b = eq + 1;
        while (b < line.size() && line[b] == u' ') ++b;
        size_t e = b;
        while (e < line.size() && line[e] != u' ') ++e;
        value = line.substr(b, e - b);
      }
      const std::string upper = UpperAscii(value);
      if (key == "$FONTNAME") {
        font.SetFaceName(value);
        doc.SetCaptionFont(font);
      } else if (key == "$FONTSIZE") {
        // Points to twips, 20 to the point: 24 is stored as 480, and SaveSpruceStl divides by 20
        // again.
        font.yHeight = static_cast<int32_t>(std::atoi(upper.c_str()) * 20);
        doc.SetCaptionFont(font);
      } else if (key == "$HORZALIGN") {
        // The document's codes are 0 for left, -1 for centre and -2 for right; an unknown word
        // counts as centre. $VertAlign uses the same three for top, centre and bottom, but falls
        // back to bottom.
        h = upper == "LEFT" ? 0.0f : upper == "RIGHT" ? -2.0f : -1.0f;
      } else if (key == "$VERTALIGN") {
        v = upper == "TOP" ? 0.0f : upper == "CENTER" ? -1.0f : -2.0f;
      }
      continue;
    }
    // A cue line: in time, ",", out time, ",", the text. A line whose in or out field holds no digit is no
    // cue (it is not read as a cue at 00:00:00:00).
    size_t i = 0;
    while (i < line.size() && line[i] != u' ' && line[i] != u',') ++i;
    // Worked through "00:00:01:00 , 00:00:03:00 , Hello": i stops at 11, the comma is found at 12
    // and the out field begins at 14. It ends at e = 25, the next comma is at 26 and the text
    // starts at 28. The spaces around the commas are optional, and later commas belong to the
    // text.
    const std::u16string inField = TrimWhite(std::u16string_view(line).substr(0, i));
    size_t comma = line.find(u',', i);
    i = comma == std::u16string::npos ? line.size() : comma + 1;
    while (i < line.size() && line[i] == u' ') ++i;
    size_t e = i;
    while (e < line.size() && line[e] != u' ' && line[e] != u',') ++e;
    const std::u16string_view outField = std::u16string_view(line).substr(i, e - i);
    if (!HasDigit(inField) || !HasDigit(outField)) continue;
    const CTimecode in(inField, mode);
    const CTimecode out(outField, mode);
    comma = line.find(u',', e);
    i = comma == std::u16string::npos ? line.size() : comma + 1;
    while (i < line.size() && line[i] == u' ') ++i;
    anyCue = true;

    text.Clear();
    CComposedText::Format f;
    for (size_t k = i; k < line.size(); ++k) {
      const char16_t c = line[k];
      if (c == u'^' && k + 1 < line.size() && (line[k + 1] == u'B' || line[k + 1] == u'I' || line[k + 1] == u'U')) {
        if (line[k + 1] == u'B') f.bBold = !f.bBold;
        if (line[k + 1] == u'I') f.bItalic = !f.bItalic;
        if (line[k + 1] == u'U') f.bUnderline = !f.bUnderline;
        ++k;
      } else if (c == u'|') {
        text.NewLine();
        // Attributes end with the caption line. The writer of format 12 matches this by closing
        // them before each "|".
        f = CComposedText::Format();
      } else if (!wide && c == 0xE2 && k + 2 < line.size() && line[k + 1] == 0x99 && line[k + 2] == 0xAA) {
        // In a byte file the note arrives as three characters, E2 99 AA, which must be joined
        // before the table lookup below takes them one by one. k += 2 and the loop's own step move
        // past all three.
        text.Append(kMusicNote, f);
        k += 2;
      } else {
        text.Append(wide || c > 0xFF ? c : CapDevAnsiToUnicode(static_cast<uint8_t>(c)), f);
      }
    }
    // The end of a caption is expressed by an empty row at its out time. A gap of up to 5 frames
    // gets none, and the next caption follows directly: after an out time at frame 90, a cue at 95
    // adds no row and one at 96 does.
    if (prevOut.GetFrames() > 0 && prevOut < in && in.GetFrames() - prevOut.GetFrames() > 5) {
      CTimecode blank = prevOut;
      // Puts back the blank frames that SaveSpruceStl takes off each stop time when the same
      // setting is on.
      if (ctx.device.bEnaBlankFrames) blank += ctx.device.nBlankFrames;
      if (CGridRow* row = AppendTimedRow(doc, blank.GetText())) {
        row->SetHorzPos(h);
        row->SetVertPos(v);
      }
    }
    prevOut = out;
    lastOut = out;
    text.TrimTrailing();
    if (!text.IsBlank()) {
      if (CGridRow* row = AppendTimedRow(doc, in.GetText())) {
        row->SetText(text.ToRtf(base, PFA_CENTER));
        row->SetHorzPos(h);
        row->SetVertPos(v);
        row->SetJustify(2);
      }
    }
  }
  // No cue follows the last one, so its out time gets an empty row without the gap test. A script
  // without a single cue adds no rows.
  if (anyCue) {
    if (CGridRow* row = AppendTimedRow(doc, lastOut.GetText())) {
      row->SetHorzPos(h);
      row->SetVertPos(v);
      row->SetJustify(2);
    }
  }
  reporter.EndProgress();
  return 0;
}

namespace {

void Line(std::string& out, const char* fmt, const std::string& value) {
  char buf[400];
  std::snprintf(buf, sizeof buf, fmt, value.c_str());
  out += buf;
}
void LineInt(std::string& out, const char* fmt, int value) {
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, value);
  out += buf;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LocalDateTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// An alignment snapped to its three values: a positive position below 0.25 to the first, below 0.75 to the
// middle, else the last.
float Snap(float f, float fNone) {
  if (f > 0.0f) return f < 0.25f ? 0.0f : f < 0.75f ? -1.0f : -2.0f;
  // Zero and the negative values are codes, not fractions, and pass unchanged. 0.1 gives 0, 0.5
  // gives -1 and 0.9 gives -2, while a value such as -0.5 gives fNone.
  if (f == 0.0f || f == -1.0f || f == -2.0f) return f;
  return fNone;
}

constexpr uint16_t kBold = 0x40, kUnderline = 0x20, kItalic = 0x10;

void AppendChar(std::string& out, char16_t c) {
  if (c == kMusicNote)
    out += "\xE2\x99\xAA";
  else
    out.push_back(static_cast<char>(c < 0x80 ? c : CapDevUnicodeToAnsi(c)));
}

}  // namespace

std::string SpruceStlMarginNotice(int left, int right, int top, int bottom) {
  char notice[1200];
  std::snprintf(notice, sizeof notice,
                "Spruce STL export utilizes the \"Spruce DVDMaestro\" device.\r\n"
                "The current margin settings for the \"Spruce DVDMaestro\" device are:\r\n"
                "  Left = %d\r\n  Right = %d\r\n  Top = %d\r\n  Bottom = %d\r\n"
                "If these settings are correct then click \"OK\" to continue.\r\n"
                "If not then click \"Cancel\" and correct the settings by selecting\r\n"
                "the \"Subtitle\" menu \"Set Subtitle Margins\".\r\n",
                left, right, top, bottom);
  return notice;
}

int SaveSpruceStl(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                  int nFormatId) {
  IReporter& reporter = ctx.Reporter();
  DeviceAttribsBlock attribs;
  doc.GetDeviceAttribs(attribs, kCapDevDvdMaestro);
  // The stored order is left, top, right, bottom, but SpruceStlMarginNotice takes left, right,
  // top, bottom. A mix-up would still compile, since all four are int.
  const int left = attribs.Margins[0], top = attribs.Margins[1], right = attribs.Margins[2], bottom = attribs.Margins[3];
  const std::string notice = SpruceStlMarginNotice(left, right, top, bottom);
  if (reporter.Ask(notice, ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Information) == ReportAnswer::Cancel)
    return kFormatNoOutput;

  const int mode = doc.GetTimeCodeMode();
  CCaptionControl own;
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  CHARFORMATW font;
  doc.GetCaptionFont(font, ctx.device.bCaptionDevice);
  const std::string rule = "//===============================================================\n";
  const std::string thin = "//---------------------------------------------------------------\n";
  std::string out = rule + "// Spruce Technologies STL Script for DVDMaestro\n" + thin;
  Line(out, "// Filename:   %s\n", FileNameOf(options.ExportFile));
  Line(out, "// Created:    %s\n", LocalDateTime(ctx.NowSeconds()));
  Line(out, "// Time Code:  %s\n", mode == TC_MODE_NTSC_DF ? "DropFrame" : "NonDropFrame");
  Line(out, "// Video Mode: %s\n", doc.GetVideoMode() == 1 ? "PAL" : "NTSC");
  Line(out, "// Author:     BWK Quillora Version %s\n", kRunningVersionText);
  out += rule + "\n";
  std::string face;
  for (char16_t c : font.FaceName()) face.push_back(static_cast<char>(c < 0x80 ? c : CapDevUnicodeToAnsi(c)));
  Line(out, "$FontName           = %s\n", face);
  LineInt(out, "$FontSize           = %d\n", font.yHeight / 20);
  out += "\n";
  Line(out, "$Bold               = %s\n", (font.dwEffects & CFE_BOLD) ? "TRUE" : "FALSE");
  Line(out, "$Underlined         = %s\n", (font.dwEffects & CFE_UNDERLINE) ? "TRUE" : "FALSE");
  Line(out, "$Italic             = %s\n", (font.dwEffects & CFE_ITALIC) ? "TRUE" : "FALSE");
  // Matches the start values of lastH and lastV below. The two must change together, because
  // leading rows that are centred at the bottom get no settings lines of their own and rely on
  // this header.
  out += "\n$HorzAlign          = Center\n$VertAlign          = Bottom\n";
  LineInt(out, "$XOffset            = %d\n", 0);
  // Offsets from the bottom or right edge are negative: a bottom margin of 30 is written as -30, a
  // top margin of 30 as 30.
  LineInt(out, "$YOffset            = %d\n", -bottom);
  out += "\n$TapeOffset         = FALSE\n\n";
  out += thin + "// Uncomment the following lines to set color contrast settings\n" + thin;
  out += "// $TextContrast       = 15\n// $Outline1Contrast   = 15\n// $Outline2Contrast   = 15\n"
         "// $BackgroundContrast = 0\n\n";

  const int count = doc.GetRowCount();
  const bool progress = reporter.BeginProgress(1, count, 181);
  float lastH = -1.0f, lastV = -2.0f;
  bool haveStart = false, outOfOrder = false;
  CTimecode lastStart(0, mode);
  std::vector<LaidOutLine> lines;
  for (int r = 1; r <= count; ++r) {
    if (progress) reporter.StepProgress(r);
    // The answer takes effect after this row has been handled, so an aborted export still writes a
    // file with the rows up to and including r.
    const bool stop = EscapeStopsAfterRow(reporter, doc, r, "Abort Spruce STL file generation ?");
    std::string cue;
    CTimecode start(0, mode);
    float h = -1.0f;
    doc.GetHorzPos(r, h);
    std::string rtf;
    doc.GetRowText(r, rtf);
    lines.clear();
    if (!rtf.empty() && !doc.IsRichTextEmpty(rtf)) {
      CaptionLayoutInfo info;
      SetLayoutAlignment(info, h, -2.0f, 2);
      // A row whose layout fails is treated like one without text.
      if (LayoutRowText(service, rtf, info, lines) != 0) lines.clear();
    }
    bool anyChar = false;
    for (const LaidOutLine& l : lines) anyChar |= !l.text.empty();
    // A row without caption text writes no cue: the previous cue's stop already ends its caption.
    if (!anyChar) {
      CTimecode t(0, mode);
      if (doc.GetStartTime(r, t)) {
        // Rows without text take part in the order check too. Equal starts pass; an earlier one
        // ends the export.
        if (haveStart && t < lastStart) {
          ReportOrderError(reporter, r);
          outOfOrder = true;
        }
        haveStart = true;
        lastStart = t;
      }
      if (outOfOrder || stop) break;
      continue;
    }
    if (doc.GetStartTime(r, start)) {
      cue = start.GetText() + " , ";
      if (haveStart && start < lastStart) {
        ReportOrderError(reporter, r);
        outOfOrder = true;
      }
      haveStart = true;
      lastStart = start;
      CTimecode end(0, mode);
      // A caption without a stop time gets 150 frames, which is 5 seconds at 30 frames per second
      // or 6 at 25.
      if (!doc.GetStopTime(r, end)) end = start + 150;
      if (ctx.device.bEnaBlankFrames) end -= ctx.device.nBlankFrames;
      cue += end.GetText();
      // The row's own value is compared with the last snapped one (0.1 after 0.1 writes "Left" again).
      const float sh = Snap(h, -1.0f);
      if (h != lastH) {
        out += sh == 0.0f ? "$HorzAlign = Left\n" : sh == -2.0f ? "$HorzAlign = Right\n" : "$HorzAlign = Center\n";
        LineInt(out, "$XOffset   = %d\n", sh == 0.0f ? left : sh == -2.0f ? -right : 0);
        lastH = sh;
      }
      float v = -2.0f;
      doc.GetVertPos(r, v);
      const float sv = Snap(v, -2.0f);
      if (v != lastV) {
        out += sv == 0.0f ? "$VertAlign = Top\n" : sv == -1.0f ? "$VertAlign = Center\n" : "$VertAlign = Bottom\n";
        LineInt(out, "$YOffset   = %d\n", sv == 0.0f ? top : sv == -1.0f ? 0 : -bottom);
        lastV = sv;
      }
    }
    if (anyChar) {
      // Format 47 puts a space before every line of a caption whose own horizontal position is
      // exactly 0; format 12 does not.
      const bool leftSpace = nFormatId == SpruceFormat_DvdStudioPro && h == 0.0f;
      cue += " ,";
      if (leftSpace) cue += " ";
      uint16_t current = 0;
      for (size_t li = 0; li < lines.size(); ++li) {
        if (li) {
          if (nFormatId == SpruceFormat_Stl) {
            // Italic on two lines comes out as "^Ia^I|^Ib" in format 12, where each line starts
            // plain, and as "^Ia|b" in format 47, where current carries over the break.
            if (current & kItalic) cue += "^I";
            if (current & kUnderline) cue += "^U";
            if (current & kBold) cue += "^B";
            current = 0;
          }
          cue += "|";
          if (leftSpace) cue += " ";
        }
        const LaidOutLine& l = lines[li];
        for (size_t k = 0; k < l.text.size(); ++k) {
          const uint16_t a = l.attrs[k] & (kBold | kUnderline | kItalic);
          if (a != current) {
            // The xor leaves just the attributes that differ: going from bold to bold italic
            // writes "^I" alone.
            if ((a ^ current) & kBold) cue += "^B";
            if ((a ^ current) & kUnderline) cue += "^U";
            if ((a ^ current) & kItalic) cue += "^I";
            current = a;
          }
          AppendChar(cue, l.text[k]);
        }
      }
    }
    out += cue + "\n";
    if (outOfOrder || stop) break;
  }
  reporter.EndProgress();
  if (outOfOrder) return kErrFormatOrder;
  // Every line ends with CR LF in the file.
  std::string file;
  file.reserve(out.size() + out.size() / 16);
  for (char c : out) {
    if (c == '\n') file.push_back('\r');
    file.push_back(c);
  }
  sink.Write(file);
  return 0;
}

namespace {

int ReadSpruce(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadSpruceStl(source, doc, ctx);
}
// Builds the format id into the function, since the table's signature has no parameter for it.
template <int Id>
int WriteSpruce(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveSpruceStl(doc, options, sink, ctx, Id);
}

constexpr uint32_t kCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_SpruceStlFunctions = {nullptr, ReadSpruce, WriteSpruce<SpruceFormat_Stl>, kCaps, FormatOpt_None};
// Written but not read: the reader slot is null.
const FormatFunctions g_DvdStudioProStlFunctions = {nullptr, nullptr, WriteSpruce<SpruceFormat_DvdStudioPro>, kCaps,
                                                    FormatOpt_None};
