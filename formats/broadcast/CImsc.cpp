// IMSC 1.0 text caption export.
#include "formats/common/TimedRows.h"
#include "formats/broadcast/CImsc.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>

#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ParseVersionString.h"
#include "formats/common/CPrivateTempFolder.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/XmlTree.h"
#include "formats/timedtext/CSmpteTt.h"
#include "formats/timedtext/TtGridCaption.h"
#include "formats/timedtext/TtmlValues.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// For the kinds 2 to 4 the number is also the height of the region in rows. Modes not listed fall
// to 0, whose regions are named as pop-ups.
int KindOf(int nDisplayMode) {
  switch (nDisplayMode) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 3;
    default: return 0;
  }
}

// The text made here is also the key by which GetRegionId finds an equal region, so the same
// placement must give the same string.
std::string RegionAttributes(const std::string& x, const std::string& y, const std::string& w, const std::string& h,
                             const char* align) {
  return "tts:backgroundColor=\"transparent\" tts:showBackground=\"whenActive\" tts:origin=\"" + x + " " + y +
         "\" tts:extent=\"" + w + " " + h + "\" tts:textAlign=\"" + align +
         "\" tts:overflow=\"visible\" tts:wrapOption=\"noWrap\"";
}

// A body line, or a paragraph whose end a later roll-up line may still change.
struct BodyItem {
  std::string strText;  // the whole line, or the part of a paragraph start before its begin
  bool bParagraph = false;
  // Kept apart from the text so that strEnd can be replaced until the item is written; WriteBefore
  // uses these only when bParagraph is set.
  std::string strBegin, strEnd, strRest;
  // An index into CBodySpool's m_holes; SIZE_MAX marks an ordinary item.
  size_t nHole = SIZE_MAX;  // a place for a roll-up division's region name instead
};

BodyItem Plain(std::string text) {
  BodyItem item;
  item.strText = std::move(text);
  return item;
}

// Kind 3 with number 7 gives "rollup3_7". The head and the spooled body both take their names from
// here, so a division's reference matches the region's xml:id.
std::string RegionNameText(int nKind, int nNumber) {
  const char* fmt = nKind == 1 ? "painton_%d" : nKind == 2 ? "rollup2_%d" : nKind == 3 ? "rollup3_%d"
                    : nKind == 4 ? "rollup4_%d" : "popup_%d";
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, nNumber);
  return buf;
}

// The body, which the regions must precede, written to a private temporary file as it is made: only the lines
// a later row may still change are held. A roll-up division learns its region when it closes; its name is
// recorded against the place in the file where it goes and joined in when the body is copied behind the head.
class CBodySpool {
public:
  ~CBodySpool() {
    if (m_pFile) std::fclose(m_pFile);
  }
  bool Open(const std::string& strTempFolder, std::string& why) {
    if (!m_folder.Create(strTempFolder)) {
      why = "no temporary folder could be made in " + (strTempFolder.empty() ? std::string("the system's") : strTempFolder);
      return false;
    }
    // Opened for reading too, since CopyTo reads it back, and in binary so that the recorded
    // offsets are true byte positions.
    m_pFile = std::fopen(m_folder.File("body.ttml").c_str(), "w+b");
    if (!m_pFile) why = "its temporary file could not be made: " + std::string(std::strerror(errno));
    return m_pFile != nullptr;
  }
  // The index the next item gets.
  uint64_t NextIndex() const { return m_nFirst + m_items.size(); }
  // Indexes count from the first item ever pushed and stay valid as items leave the front: with
  // m_nFirst at 10, index 12 is m_items[2]. The item must not have been written yet, as an index
  // below m_nFirst would wrap around.
  BodyItem& Item(uint64_t nIndex) { return m_items[static_cast<size_t>(nIndex - m_nFirst)]; }
  void Push(BodyItem item) { m_items.push_back(std::move(item)); }
  // A place for a roll-up division's region name after the items pushed so far; its number.
  size_t AddHole() {
    BodyItem item;
    item.nHole = m_holes.size();
    m_items.push_back(std::move(item));
    m_holes.push_back({});
    return m_holes.size() - 1;
  }
  // Works whether or not the item has been written, since only the name is set here and the offset
  // is recorded by WriteBefore. It must happen before CopyTo.
  void FillHole(size_t nHole, int nKind, int nNumber) {
    m_holes[nHole].nKind = nKind;
    m_holes[nHole].nNumber = nNumber;
  }
  // Writes the items before index nIndex. FALSE once a write failed.
  bool WriteBefore(uint64_t nIndex) {
    while (m_nFirst < nIndex && !m_items.empty()) {
      const BodyItem& item = m_items.front();
      if (item.nHole != SIZE_MAX) m_holes[item.nHole].nOffset = m_nWritten;
      Put(item.strText);
      // strText ends inside the opened begin attribute and strRest starts with the quote that
      // closes the end attribute, so only the middle is supplied here.
      if (item.bParagraph) {
        Put(item.strBegin);
        Put("\" end=\"");
        Put(item.strEnd);
        Put(item.strRest);
      }
      m_items.pop_front();
      ++m_nFirst;
    }
    return !m_bFailed;
  }
  // Writes what is held, then copies the body behind what `sink` holds, each region name at its place.
  bool CopyTo(CByteSink& sink, std::string& why) {
    // The flush and seek are also what the C library requires between writing and reading the same
    // stream.
    if (WriteBefore(NextIndex()) && (std::fflush(m_pFile) != 0 || std::fseek(m_pFile, 0, SEEK_SET) != 0)) {
      m_bFailed = true;
      m_nErrno = errno;
    }
    if (m_bFailed) {
      why = "its temporary file could not be written: " + std::string(std::strerror(m_nErrno));
      return false;
    }
    std::vector<char> block(size_t(1) << 18);
    uint64_t at = 0;
    size_t hole = 0;
    for (;;) {
      // Tested before the end check, so a hole at the very end of the body is filled too. With
      // 1000 bytes and a hole at 300, the loop copies 300 bytes, writes the name and the end of
      // the div tag, then copies the other 700.
      for (; hole < m_holes.size() && m_holes[hole].nOffset == at; ++hole) {
        sink.Write(RegionNameText(m_holes[hole].nKind, m_holes[hole].nNumber));
        sink.Write("\">\n");
      }
      if (at >= m_nWritten) break;
      const uint64_t until = hole < m_holes.size() ? m_holes[hole].nOffset : m_nWritten;
      while (at < until) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), until - at));
        if (std::fread(block.data(), 1, n, m_pFile) != n) {
          why = "its temporary file could not be read back";
          return false;
        }
        sink.Write(block.data(), n);
        at += n;
      }
    }
    return true;
  }

private:
  struct Hole {
    uint64_t nOffset = 0;
    int nKind = 0, nNumber = 0;
  };
  // After a failed write nothing more goes to the file, and m_nErrno keeps the cause of that first
  // failure for the message in CopyTo.
  void Put(std::string_view s) {
    if (s.empty() || m_bFailed) return;
    if (std::fwrite(s.data(), 1, s.size(), m_pFile) != s.size()) {
      m_bFailed = true;
      m_nErrno = errno;
    }
    m_nWritten += s.size();
  }

  CPrivateTempFolder m_folder;  // outlives the file (members go in reverse order)
  std::FILE* m_pFile = nullptr;
  std::deque<BodyItem> m_items;  // the items from index m_nFirst on
  uint64_t m_nFirst = 0;
  std::vector<Hole> m_holes;
  uint64_t m_nWritten = 0;
  bool m_bFailed = false;
  int m_nErrno = 0;
};

}  // namespace

std::string CImsc::RegionName(int nKind, int nNumber) { return RegionNameText(nKind, nNumber); }

// Regions are shared by kind and attributes together. One counter serves all kinds, so numbers are
// unique across them: popup_1 may be followed by rollup2_2.
int CImsc::GetRegionId(int nKind, const std::string& strAttributes) {
  for (const Region& r : m_regions)
    if (r.nKind == nKind && r.strAttributes == strAttributes) return r.nNumber;
  m_regions.push_back({nKind, m_nNextRegion, strAttributes});
  return m_nNextRegion++;
}

// The head is built in a string and held back, because the regions it must list are known only
// after the last row. Meanwhile the paragraphs go to the spool. At the end the head, the regions
// and the spooled body go to the sink in that order.
int CImsc::ExportCaption(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                         const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const WebCastOptions& web = options.WebCast;
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.ExportFrameRate);
  const bool b16x9 = options.SmpteTt16x9 != 0;
  const int form = options.TtmlTimeCodeFormat == 1 ? RT_FORM_MILLISECONDS : RT_FORM_FRAMES;
  // A size outside 1 to 199 percent is replaced by 80, not clamped: 200 gives 80.
  const int fontSize = web.SmpteTtFontSize >= 1 && web.SmpteTtFontSize <= 199 ? web.SmpteTtFontSize : 80;
  m_regions.clear();
  m_nNextRegion = 1;

  std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  out += "<tt xml:lang=\"" + XmlEscapeUtf8(options.ExportXmlLanguage) + "\"";
  out += " xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"";
  out += " xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\"";
  out += " xmlns:smpte=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt\"";
  out += " xmlns:m608=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt#cea608\"";
  out += TtmlFrameRateAttributes(options.ExportFrameRate);
  out += " ttp:profile=\"http://www.w3.org/ns/ttml/profile/imsc1/text\" xmlns:ebutts=\"urn:ebu:tt:style\"";
  out += " xmlns:itts=\"http://www.w3.org/ns/ttml/profile/imsc1#styling\"";
  out += " xmlns:ittp=\"http://www.w3.org/ns/ttml/profile/imsc1#parameter\"";
  out += " xmlns:ittm=\"http://www.w3.org/ns/ttml/profile/imsc1#metadata\"";
  out += b16x9 ? " ittp:aspectRatio=\"16 9\">\n" : " ittp:aspectRatio=\"4 3\">\n";
  out += "    <head>\n        <metadata>\n";
  if (web.TitleEnable && !web.Title.empty())
    out += "            <ttm:title>" + XmlEscapeUtf8(web.Title) + " </ttm:title>\n";
  out += std::string("            <ttm:desc>IMSC1 Text Profile document created by Quillora V") + kRunningVersionText +
         "</ttm:desc>\n";
  out += "            <smpte:information xmlns:m608=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt#cea608\""
         " origin=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt#cea608\" mode=\"Preserved\""
         " m608:channel=\"CC1\" m608:programName=\"Demo\" m608:captionService=\"F1C1CC\"/>\n";
  out += "        </metadata>\n        <styling>\n";
  out += "            <style xml:id=\"basic\" tts:color=\"white\" tts:backgroundColor=\"black\""
         " tts:fontFamily=\"monospaceSerif\" tts:fontSize=\"" + std::to_string(fontSize) +
         "%\" tts:fontWeight=\"normal\" tts:fontStyle=\"normal\" tts:lineHeight=\"100%\"/>\n";
  out += "        </styling>\n        <layout>\n";

  const int count = doc.GetRowCount();
  if (count == 0) {
    sink.Write(out);
    return kErrFormatNoRows;
  }

  CBodySpool body;
  std::string why;
  if (!body.Open(ctx.strTempFolder, why)) {
    reporter.Message("The IMSC 1.0 text captions could not be written: " + why + ".", ReportIcon::Error);
    return kErrExportFailed;
  }
  // The body begins by closing the layout, since the regions are appended to the head just before
  // the spool is copied behind it.
  body.Push(Plain("        </layout>\n    </head>\n    <body>\n"));
  CCaptionControl own;
  ICaptionDataService* facade = ctx.pCaptionData;
  // Without a caption service in the context, a local one is set up for the context's device, or
  // for the document's current device when the context gives a negative type.
  if (!facade) {
    own.SelectDevice(ctx.device.nDeviceType >= 0 ? ctx.device.nDeviceType : doc.m_nCurrentDeviceType);
    facade = &own;
  }

  // The open division: none, plain, or a roll-up window whose region is known when it closes.
  enum class Div { None, Plain, RollUp } div = Div::None;
  size_t rollUpHole = 0;
  int rollKind = 0, rollFirstRow = 1, rollLeftCol = 32, rollWidth = 0;
  const char* rollAlign = "left";
  // Holds spool indexes, oldest first; nothing from the front one onward may be written yet.
  std::vector<uint64_t> window;  // the open roll-up paragraphs, whose ends may still change
  // Set by an invisible row; the next roll-up row then opens a new division even if its placement
  // is unchanged.
  bool bEmptyBetween = true;
  bool bHavePrev = false;
  uint16_t prevMode = 0;
  float prevH = 0, prevV = 0;
  int16_t prevJustify = 0;

  // Has to run while the roll variables still describe the division being closed, as the region is
  // made from them. Clearing the window releases its paragraphs for writing.
  auto closeDiv = [&]() {
    if (div == Div::None) return;
    if (div == Div::RollUp) {
      // The row of a roll-up is its base line, so the region starts higher: base row 15 with three
      // rows gives top row 13. Near the top of the grid it is held at row 1.
      const int lift = rollKind - 1;
      const int top = std::clamp(rollFirstRow - lift, 1, 15);
      const std::string attrs = RegionAttributes(GridColumnX(rollLeftCol, b16x9), GridRowY(top),
                                                 GridWidth(rollWidth, b16x9), GridHeight(rollKind), rollAlign);
      body.FillHole(rollUpHole, rollKind, GetRegionId(rollKind, attrs));
    }
    body.Push(Plain("        </div>\n"));
    div = Div::None;
    window.clear();
  };

  // Each row's text is read once.
  CRowContentReader rows(doc);
  const bool bProgress = reporter.BeginProgress(1, count, 191);
  int result = 0;
  for (int v = 1; v <= count; ++v) {
    if (bProgress) reporter.StepProgress(v);
    if (!rows.IsVisible(v)) {
      bEmptyBetween = true;
      continue;
    }
    // Rows v to last form one caption and share its times. The clamp keeps last from falling below
    // v, so the outer loop moves forward.
    const int last = std::clamp(doc.GetCaptionLastRow(v), v, count);
    CTimecode begin(0, mode), end(0, mode);
    std::string beginText = "00:00:00:00", endText = "00:00:00:00";
    if (GridCaptionTimes(doc, v, last, ctx.device, begin, end, rows)) {
      beginText = TtmlClockText(begin, form, rate);
      endText = TtmlClockText(end, form, rate);
    }
    for (int r = v; r <= last; ++r) {
      const TtGridRow grid = LayoutGridRow(*facade, doc, r, rows);
      uint16_t displayMode = 0;
      doc.GetDisplayMode(r, displayMode);
      int16_t justify = 1;
      if (!doc.GetJustify(r, justify)) justify = 1;
      // The starting values are position codes themselves: -1 centres the text horizontally and -2
      // puts it on the bottom row.
      float h = -1.0f, vpos = -2.0f;
      if (!doc.GetHorzPos(r, h)) h = -1.0f;
      doc.GetVertPos(r, vpos);
      const int n = static_cast<int>(grid.lines.size());
      const int w = std::min(grid.nLongest, 32);
      int gridRow;
      // The codes 0, -1 and -2 mean top, middle and bottom; other values are fractions of the 15
      // rows. 0.5 gives row 9, and 1.0 would give 16 and is clamped to 15.
      if (vpos == 0.0f) gridRow = 1;
      else if (vpos == -1.0f) gridRow = 8;
      else if (vpos == -2.0f) gridRow = 15;
      else gridRow = std::clamp(static_cast<int>(15 * vpos + 0.5f) + 1, 1, 15);
      // Moves a caption of several lines up so that its last line is on row 15: two lines at row
      // 15 start at row 14 instead.
      if (n >= 2 && gridRow + n > 16) gridRow = std::max(1, 16 - n);
      int column;
      // Again 0, -1 and -2 mean left, centre and right, other values being fractions of 32
      // columns. A width of 20 starts at column 7 when centred and at column 13 when
      // right-aligned.
      if (h == 0.0f) column = 1;
      else if (h == -1.0f) column = static_cast<int>(16.5 - w / 2.0 + 0.5);
      else if (h == -2.0f) column = 33 - w;
      else column = static_cast<int>(32 * h + 0.5f) + 1;
      // Text that would run past column 32 is moved left until it ends there: column 20 with width
      // 20 becomes column 13.
      if (column + w >= 34) column = 33 - w;
      column = std::clamp(column, 1, 32);
      const char* align = justify == 2 ? "center" : justify == 4 ? "right" : "left";

      const bool bRollUp = displayMode >= 2 && displayMode <= 4;
      // Horizontal position is left out on purpose of the loop below: roll-up rows may differ in
      // it within one division, whereas plain divisions compare it separately.
      const bool bSame = bHavePrev && displayMode == prevMode && vpos == prevV && justify == prevJustify;
      if (bRollUp) {
        if (div == Div::RollUp && bSame && !bEmptyBetween) {
          // The region takes the greatest width and the leftmost column among the division's rows,
          // so it can't be named until the division closes.
          rollWidth = std::max(rollWidth, w);
          rollLeftCol = std::min(rollLeftCol, column);
        } else {
          // The old division must be closed before rollUpHole and the other roll variables are
          // overwritten for the new one.
          closeDiv();
          body.Push(Plain("        <div region=\""));
          rollUpHole = body.AddHole();
          div = Div::RollUp;
          rollKind = KindOf(displayMode);
          rollFirstRow = gridRow;
          rollLeftCol = column;
          rollWidth = w;
          rollAlign = align;
        }
      } else if (!(div == Div::Plain && bSame && h == prevH)) {
        closeDiv();
        body.Push(Plain("        <div>\n"));
        div = Div::Plain;
      }
      bHavePrev = true;
      bEmptyBetween = false;
      prevMode = displayMode;
      prevH = h;
      prevV = vpos;
      prevJustify = justify;

      bool bPreserve = false;
      std::string content;
      for (int k = 0; k < n; ++k) {
        if (k) content += "<br/>";
        content += GridLineXml(grid.lines[static_cast<size_t>(k)], false, '"', bPreserve);
      }
      BodyItem item;
      item.bParagraph = true;
      item.strText = "            <p begin=\"";
      item.strBegin = beginText;
      item.strEnd = endText;
      std::string rest = "\" style=\"basic\"";
      // Other paragraphs know their placement now and name their own region; roll-up paragraphs
      // take theirs from the enclosing division.
      if (!bRollUp) {
        const int kind = KindOf(displayMode);
        const std::string attrs = RegionAttributes(GridColumnX(column, b16x9), GridRowY(gridRow),
                                                   GridWidth(w, b16x9), GridHeight(n), align);
        rest += " region=\"" + RegionName(kind, GetRegionId(kind, attrs)) + "\"";
      }
      if (bPreserve) rest += " xml:space=\"preserve\"";
      item.strRest = rest + ">" + content + "</p>\n";
      body.Push(std::move(item));
      // A roll-up line stays up until it is pushed out. With two rows and lines A 1-3 s, B 3-5 s
      // and C 5-7 s, B first extends A to 5; then C makes A end at 5, when C begins, drops it from
      // the window and extends B to 7.
      if (bRollUp) {
        const size_t windowSize = static_cast<size_t>(displayMode);
        window.push_back(body.NextIndex() - 1);
        if (window.size() > windowSize) {
          body.Item(window[window.size() - 1 - windowSize]).strEnd = beginText;
          window.erase(window.begin() + static_cast<ptrdiff_t>(window.size() - 1 - windowSize));
        }
        for (size_t i = 0; i + 1 < window.size(); ++i) body.Item(window[i]).strEnd = endText;
      }
    }
    v = last;
    // Everything older than the oldest open roll-up line is final, so at most a window and the
    // current caption stay in memory. A write failure ends the loop here and is reported through
    // CopyTo.
    if (!body.WriteBefore(window.empty() ? body.NextIndex() : window.front())) break;
    // Stopping early still runs the closing steps below, so the rows done so far make a complete
    // document and the result is 0.
    if (EscapeStopsAfterRow(reporter, doc, v, "Abort Exporting IMSC 1.0 TTML caption file ?")) {
      result = 0;
      break;
    }
  }
  // Comes before the regions are listed, because closing a roll-up division can add the last one.
  closeDiv();
  body.Push(Plain("    </body>\n</tt>\n"));
  for (const Region& r : m_regions)
    out += "            <region xml:id=\"" + RegionName(r.nKind, r.nNumber) + "\" " + r.strAttributes + "></region>\n";
  m_regions.clear();
  if (bProgress) reporter.EndProgress();
  sink.Write(out);
  if (!body.CopyTo(sink, why)) {
    reporter.Message("The IMSC 1.0 text captions could not be written: " + why + ".", ReportIcon::Error);
    return kErrExportFailed;
  }
  return result;
}

// A new writer for each export keeps the region list and its numbering from being shared between
// calls.
int CImsc::Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  CImsc writer;
  return writer.ExportCaption(doc, options, sink, ctx);
}

const FormatFunctions g_ImscTextFunctions = {
    nullptr, ReadImscText, CImsc::Write,
    FormatCap_None,
    FormatOpt_None};
