// Timed-text export: SMPTE-TT (75), MAGIC TT (81) and the Netflix profiles (96, 97), laid out on the CEA-608
// caption grid, with the program's CEA-608 data in an smpte:data element when asked.
#include <algorithm>

#include "codec/CCapEncoder.h"
#include "codec/Cea608Codes.h"
#include "devices/CCaptionControl.h"
#include "devices/CaptionStreamBuilder.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ParseVersionString.h"
#include "formats/common/TimedRows.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/CSmpteTt.h"
#include "formats/timedtext/TtGridCaption.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Writes the current program as timed-text XML and holds the Base64 and CEA-608 packet helpers for
// the embedded data. Export builds the text in one string: caption data first, then the head with
// its styles and regions, then the body caption by caption, handing the string to the sink
// whenever it grows large. The format id decides the namespaces, time form, regions and paragraph
// shape along the way. Region names used in the body must match those declared in the head.
constexpr const char* kNsTtml = "http://www.w3.org/ns/ttml";
constexpr const char* kNsStyling = "http://www.w3.org/ns/ttml#styling";
constexpr const char* kNsMetadata = "http://www.w3.org/ns/ttml#metadata";
constexpr const char* kNsParameter = "http://www.w3.org/ns/ttml#parameter";
constexpr const char* kNsSmpte = "http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt";
constexpr const char* kNsCea608 = "http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt#cea608";
constexpr const char* kProfileNetflixCc = "http://www.netflix.com/ns/ttml/profile/nflx-cc";
constexpr const char* kProfileNetflixSdh = "http://www.netflix.com/ns/ttml/profile/nflx-sdh";

// The position of a character is its six-bit value; Base64Value is the inverse and must stay in
// step.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for anything outside the alphabet, "=" included, so callers test for padding first.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// m is the line's number within the whole caption. The first four lines of a pop-on or paint-on
// caption get regions of their own and later ones share the fourth; roll-up modes use one region
// for all lines.
const char* RegionOf(int nDisplayMode, int m) {
  switch (nDisplayMode) {
    case 1: return m == 0 ? "paint" : m == 1 ? "paint2" : m == 2 ? "paint3" : "paint4";
    case 2: return "rollup2";
    case 3: case 5: return "rollup3";
    case 4: return "rollup4";
    default: return m == 0 ? "pop1" : m == 1 ? "pop2" : m == 2 ? "pop3" : "pop4";
  }
}

}  // namespace

// Takes three bytes at a time as four six-bit values and pads what is left over. The single byte
// 0x4D becomes 19 and 16, written "TQ==". Padding ends the text, so a caller that encodes in
// pieces must cut at multiples of three bytes.
void Base64Encode(const uint8_t* p, size_t n, std::string& out) {
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (n - i == 1) {
    const uint32_t v = uint32_t(p[i]) << 16;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += "==";
  } else if (n - i == 2) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += '=';
  }
}

// Checks all four characters before it writes, so a rejected group leaves pOut untouched. "TQ=="
// gives back the one byte 0x4D; "=" in third place without one in fourth is rejected. pOut needs
// room for three bytes.
int Base64DecodeQuad(const char* q, uint8_t* pOut) {
  const int a = Base64Value(q[0]), b = Base64Value(q[1]);
  if (a < 0 || b < 0) return 0;
  const bool bPad3 = q[2] == '=', bPad4 = q[3] == '=';
  const int c = bPad3 ? 0 : Base64Value(q[2]);
  const int d = bPad4 ? 0 : Base64Value(q[3]);
  if (c < 0 || d < 0 || (bPad3 && !bPad4)) return 0;
  const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
  pOut[0] = static_cast<uint8_t>(v >> 16);
  if (bPad3) return 1;
  pOut[1] = static_cast<uint8_t>(v >> 8);
  if (bPad4) return 2;
  pOut[2] = static_cast<uint8_t>(v);
  return 3;
}

std::vector<uint8_t> CSmpteTt::Build608Packets(const CCaptionCache& cache, int64_t nStart, int64_t nEnd, bool bFilm) {
  std::vector<uint8_t> out;
  // Time is counted in eighths of a packet: a frame is worth 8, or 10 in FILM mode, and a packet
  // 8. Film frames 0 to 4 give 40 / 8 = 5 packets, taken from frames 0, 0, 1, 2 and 3. nEnd itself
  // is not included.
  const int64_t k = bFilm ? 10 : 8;
  if (nEnd <= nStart) return out;
  const int64_t count = (nEnd * k - nStart * k) / 8;
  out.reserve(static_cast<size_t>(count) * 4);
  CCapEncoder encoder;
  for (int64_t j = 0; j < count; ++j) {
    const int64_t frame = (nStart * k + 8 * j) / k;
    encoder.QueueCachedData(static_cast<uint32_t>(frame), cache);
    uint8_t b[4] = {};
    encoder.GetNextPair(0, &b[0], &b[1]);
    encoder.GetNextPair(1, &b[2], &b[3]);
    // Bit 7 is cleared first, so parity is worked out afresh from the seven data bits.
    for (uint8_t x : b) out.push_back(Cea608OddParity(static_cast<uint8_t>(x & 0x7F)));
  }
  return out;
}

void CSmpteTt::AppendBase64Lines(const std::vector<uint8_t>& bytes, std::string& out) {
  // 48 bytes make exactly 64 characters, and as a multiple of three they leave padding to the last
  // line alone.
  for (size_t i = 0; i < bytes.size(); i += 48) {
    out += "    ";
    Base64Encode(bytes.data() + i, std::min<size_t>(48, bytes.size() - i), out);
    out += "\n";
  }
}

int CSmpteTt::Export(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                     int nId) {
  IReporter& reporter = ctx.Reporter();
  const WebCastOptions& web = options.WebCast;
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.ExportFrameRate);
  const bool bNetflix = nId == TtFormat_NetflixCc || nId == TtFormat_NetflixSdh;
  const bool b16x9 = options.SmpteTt16x9 != 0;
  // A size outside 1 to 199 is replaced by the default and not clamped: 200 becomes 100 for the
  // Netflix formats and 80 for the others.
  const int fontSize = bNetflix ? (web.NetflixTtFontSize >= 1 && web.NetflixTtFontSize <= 199 ? web.NetflixTtFontSize : 100)
                                : (web.SmpteTtFontSize >= 1 && web.SmpteTtFontSize <= 199 ? web.SmpteTtFontSize : 80);
  const int form = nId == TtFormat_Magic ? RT_FORM_HUNDREDTHS
                   : nId == TtFormat_Ttml && options.SmpteTtTimeCodeFormat == 1 ? RT_FORM_MILLISECONDS
                                                                               : RT_FORM_FRAMES;
  const char* defaultTime = nId == TtFormat_Magic ? "00:00:00.00" : "00:00:00:00";
  auto timeText = [&](const CTimecode& tc) { return TtmlClockText(tc, form, rate); };

  std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

  // The program's caption data, when it is to be embedded, is built first.
  std::string data;
  // Nothing has reached the sink yet, so a failed build returns its error without leaving a
  // partial document.
  if (web.SmpteTtEnableRaw && !bNetflix) {
    CCaptionControl facade;
    facade.SetReporter(&reporter);
    if (ctx.device.nDeviceType >= 0) facade.SelectDevice(ctx.device.nDeviceType);
    if (!facade.BeginFileMode(-1, doc.GetProgramChannel())) return kErrExportFailed;
    CaptionBuildContext build;
    build.m_pBlock = &facade.GetBlock();
    build.m_pReporter = &reporter;
    CCaptionCache cache;
    const bool bBuilt = BuildCaptionStream(doc, build, cache, false, false, false, true, -1);
    // Called before the result is looked at, so file mode also ends after a failed build.
    facade.EndFileMode();
    if (!bBuilt) return build.m_nErrorId != 0 ? build.m_nErrorId : kErrExportFailed;
    int64_t start = CTimecode(options.ExportRangeStart, mode).GetFrames();
    int64_t end = CTimecode(options.ExportRangeEnd, mode).GetFrames();
    // An end of zero means no end was given. The last cache entry then sets it, at two bytes per
    // frame for its longest list plus two spare frames: frame 1000 with 30 bytes ends at 1017.
    if (end == 0 && !cache.IsEmpty()) {
      const CCaptionCacheEntry& last = cache.GetEntry(cache.GetCount() - 1);
      size_t largest = 0;
      for (const auto& bytes : last.m_data) largest = std::max(largest, bytes.size());
      end = static_cast<int64_t>(last.m_nFrame) + static_cast<int64_t>(largest / 2) + 2;
    }
    const bool bFilm = mode == TC_MODE_FILM;
    std::vector<uint8_t> packets = Build608Packets(cache, start, end, bFilm);
    data = "   <smpte:data encoding=\"Base64\" datatype=\"";
    data += kNsCea608;
    data += "\" begin='" + timeText(CTimecode(start, mode)) + "'>\n";
    AppendBase64Lines(packets, data);
    data += "   </smpte:data >\n";
  }

  out += "<tt xml:lang=\"" + XmlEscapeUtf8(options.ExportXmlLanguage) + "\"\n";
  out += std::string(" xmlns=\"") + kNsTtml + "\"\n";
  out += std::string(" xmlns:tts=\"") + kNsStyling + "\"\n";
  out += std::string(" xmlns:ttm=\"") + kNsMetadata + "\"\n";
  out += std::string(" xmlns:smpte=\"") + kNsSmpte + "\"\n";
  // Id 81 closes the root tag here, without the parameter namespace, profile or frame-rate
  // attributes that the other ids go on to write.
  if (nId == TtFormat_Magic) {
    out += std::string(" xmlns:m608=\"") + kNsCea608 + "\">\n";
  } else {
    out += std::string(" xmlns:m608=\"") + kNsCea608 + "\"\n";
    out += std::string(" xmlns:ttp=\"") + kNsParameter + "\"\n";
    if (nId == TtFormat_NetflixCc) out += std::string(" ttp:profile=\"") + kProfileNetflixCc + "\"\n";
    if (nId == TtFormat_NetflixSdh) out += std::string(" ttp:profile=\"") + kProfileNetflixSdh + "\"\n";
    out += TtmlFrameRateAttributes(options.ExportFrameRate) + ">\n";
  }
  out += " <head>\n  <metadata>\n";
  if (web.TitleEnable && !web.Title.empty()) out += "   <ttm:title>" + XmlEscapeUtf8(web.Title) + " </ttm:title>\n";
  const std::string version = kRunningVersionText;
  const char* aspect = b16x9 ? "(16x9)" : "(4x3)";
  switch (nId) {
    case TtFormat_NetflixCc:
      out += "   <ttm:desc>Quillora V" + version + " Netflix TT Captions " + aspect + "</ttm:desc>\n";
      break;
    case TtFormat_NetflixSdh: out += "   <ttm:desc>Quillora V" + version + " Netflix TT Subtitles</ttm:desc>\n"; break;
    case TtFormat_Magic:
      out += "   <ttm:desc>Quillora V" + version + " MAGIC TT Captions " + aspect + "</ttm:desc>\n";
      break;
    default: out += "   <ttm:desc>Quillora V" + version + " SMPTE-TT Captions " + aspect + "</ttm:desc>\n";
  }
  out += "   <smpte:information\n";
  out += std::string("    xmlns:m608=\"") + kNsCea608 + "\"\n";
  out += std::string("    origin=\"") + kNsCea608 + "\"\n";
  out += "    mode=\"Preserved\" m608:channel=\"CC1\" m608:programName=\"Demo\" m608:captionService=\"F1C1CC\"\n";
  out += "   />\n";
  // Empty unless the caption data was built above.
  out += data;
  out += "  </metadata>\n  <styling>\n";
  const std::string size = std::to_string(fontSize) + "%";
  switch (nId) {
    case TtFormat_Magic: out += "   <style xml:id='basic' tts:fontFamily='monospace'/>\n"; break;
    case TtFormat_NetflixCc:
      out += "   <style xml:id='basic' tts:color='white' tts:backgroundColor='transparent' tts:fontFamily='monospace' "
             "tts:fontSize='" + size + "' tts:fontWeight='normal' tts:fontStyle='normal'/>\n";
      break;
    case TtFormat_NetflixSdh:
      out += "   <style xml:id='basic' tts:color='white' tts:backgroundColor='transparent' tts:fontSize='100%' "
             "tts:fontWeight='normal' tts:fontStyle='normal'/>\n";
      break;
    default:
      out += "   <style xml:id='basic' tts:color='white' tts:backgroundColor='black' tts:fontFamily='monospace' "
             "tts:fontSize='" + size + "'/>\n";
  }
  out += "  </styling>\n  <layout>\n";
  // Both regions cover the same box and differ only in displayAlign, which pushes the text to its
  // upper or lower edge.
  if (nId == TtFormat_NetflixSdh) {
    out += "   <region xml:id='top' tts:backgroundColor='transparent' tts:showBackground='whenActive' "
           "tts:origin='10% 10%' tts:extent='80% 80%' tts:displayAlign='before'></region>\n";
    out += "   <region xml:id='bottom' tts:backgroundColor='transparent' tts:showBackground='whenActive' "
           "tts:origin='10% 10%' tts:extent='80% 80%' tts:displayAlign='after'></region>\n";
  } else {
    // MAGIC TT declares the paint2 to paint4 regions its paint-on lines use.
    static const char* const kRegions[] = {"pop1",   "pop2",   "pop3",    "pop4",    "paint",  "paint2",
                                           "paint3", "paint4", "rollup2", "rollup3", "rollup4"};
    // Has to hold every name RegionOf can return, or a paragraph would point to an undeclared
    // region.
    for (const char* id : kRegions) {
      if (nId == TtFormat_Magic)
        out += std::string("   <region xml:id='") + id + "' tts:backgroundColor='transparent'></region>\n";
      else
        out += std::string("   <region xml:id='") + id +
               "' tts:backgroundColor='transparent' tts:showBackground='whenActive'></region>\n";
    }
  }
  out += "  </layout>\n </head>\n <body>\n  <div>\n";

  const int count = doc.GetRowCount();
  if (count == 0) {
    sink.Write(out);
    return kErrFormatNoRows;
  }
  CCaptionControl own;
  // The caller's caption service is used when there is one; otherwise a local one is set to the
  // context's device, or to the document's when the context names none.
  ICaptionDataService* facade = ctx.pCaptionData;
  if (!facade) {
    own.SelectDevice(ctx.device.nDeviceType >= 0 ? ctx.device.nDeviceType : doc.m_nCurrentDeviceType);
    facade = &own;
  }
  // The document goes to the sink as it is written; each row's text is read once.
  constexpr size_t kFlushBytes = size_t(64) << 10;
  CRowContentReader rows(doc);
  const bool bProgress = reporter.BeginProgress(1, count, 191);
  for (int v = 1; v <= count; ++v) {
    if (bProgress) reporter.StepProgress(v);
    if (!rows.IsVisible(v)) continue;
    // Last row of the caption that starts at v. The lower bound of v keeps the loop moving
    // forward, and the upper one keeps it inside the program.
    const int last = std::clamp(doc.GetCaptionLastRow(v), v, count);
    CTimecode begin(0, mode), end(0, mode);
    std::string beginText = defaultTime, endText = defaultTime;
    // When no times are found, both attributes keep the default zero time.
    if (GridCaptionTimes(doc, v, last, ctx.device, begin, end, rows)) {
      beginText = timeText(begin);
      endText = timeText(end);
    }
    // Counts lines across all rows of the caption, while k restarts with each row. It picks the
    // region and marks the caption's first line.
    int m = 0;
    std::string joined;  // id 97: the caption's lines in one paragraph
    std::string align97, region97;
    for (int r = v; r <= last; ++r) {
      const TtGridRow grid = LayoutGridRow(*facade, doc, r, rows);
      uint16_t displayMode = 0;
      doc.GetDisplayMode(r, displayMode);
      int16_t justify = 1;
      if (!doc.GetJustify(r, justify)) justify = 1;
      // A horizontal position of 0, -1 or -2 means left, centre or right, as the alignment choice
      // below shows; other values are a fraction of the 32 columns. A row without one is centred.
      float h = -1.0f, vpos = -2.0f;
      if (!doc.GetHorzPos(r, h)) h = -1.0f;
      doc.GetVertPos(r, vpos);
      const int nLines = static_cast<int>(grid.lines.size());
      const int base = GridBaseRow(vpos, nLines);
      for (int k = 0; k < nLines; ++k, ++m) {
        const CVttLayoutLine& line = grid.lines[static_cast<size_t>(k)];
        const int n = static_cast<int>(line.chars.size());
        const int row = std::clamp(base + k, 1, 15);
        const int column = GridLineColumn(h, justify, n, grid.nLongest);
        bool bPreserve = false;
        const std::string text = GridLineXml(line, nId == TtFormat_Magic, '\'', bPreserve);
        // Id 97 places no single lines: the caption's first line settles region and alignment for
        // all, and the rest are joined to it with line breaks.
        if (nId == TtFormat_NetflixSdh) {
          if (m == 0) {
            // Splits the 15 grid rows: a caption whose first row is 1 to 8 goes to the top region,
            // any other to the bottom.
            region97 = base < 9 ? "top" : "bottom";
            if (h == 0.0f) align97 = "left";
            else if (h == -2.0f) align97 = "right";
            else if (h == -1.0f) align97 = "center";
            else {
              // Judges a free position by where the longest line lies on the grid. At h = 0.5, p
              // is 16: 4 characters have their middle at 19 and end at 20, which is centre, while
              // 10 characters have it at 22 and end at 26, which is right.
              const int p = static_cast<int>(h * 32 + 0.5f);
              const int L = grid.nLongest;
              const int middle = p + 1 + L / 2, lastColumn = L == 0 ? p + 1 : p + L;
              align97 = column < 8 && middle < 16 ? "left" : (middle < 17 || lastColumn < 25) ? "center" : "right";
            }
          } else {
            joined += "<br/>";
          }
          joined += text;
          continue;
        }
        // For the other ids each line is a paragraph of its own, placed by its origin, and all
        // lines of a caption carry the same times.
        out += "   <p region='";
        out += RegionOf(displayMode, m);
        out += "' style='basic'";
        if (bPreserve) out += " xml:space='preserve'";
        out += " begin='";
        out += beginText;
        out += "' end='";
        out += endText;
        out += "' tts:origin='";
        out += GridColumnX(column, b16x9);
        out += ' ';
        out += GridRowY(row);
        out += '\'';
        // The height is one row because the paragraph holds one line.
        if (nId != TtFormat_Magic) {
          out += " tts:extent='";
          out += GridWidth(n, b16x9);
          out += ' ';
          out += GridHeight(1);
          out += '\'';
        }
        out += '>';
        out += text;
        out += "</p>\n";
      }
    }
    // Written only after the row loop, when all lines of the caption have been joined.
    if (nId == TtFormat_NetflixSdh)
      out += "   <p begin='" + beginText + "' end='" + endText + "' region='" + region97 +
             "' style='basic' tts:textAlign='" + align97 + "'>" + joined + "</p>\n";
    // Jumps over the rows just written; the loop's own step then lands on the next caption.
    v = last;
    if (out.size() >= kFlushBytes) {
      sink.Write(out);
      out.clear();
    }
    // Stopping only leaves the loop. The closing tags are still written, so the captions exported
    // so far form a complete document, and the result is 0.
    if (EscapeStopsAfterRow(reporter, doc, v, "Abort Exporting SMPTE-TT XML file ?")) break;
  }
  out += "  </div>\n </body>\n</tt>\n";
  if (bProgress) reporter.EndProgress();
  sink.Write(out);
  return 0;
}
