// Timed-text import: the document's parameters, head and styles, its time expressions, and its paragraphs
// (or its CEA-608 data) into caption rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/DeviceAttribsBlock.h"
#include "document/ImportOptions.h"
#include "formats/common/CCueQueue.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/ImportWarnings.h"
#include "formats/timedtext/CSmpteTt.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

ImportedTtStyle& LastImportedTtStyle() {
  static ImportedTtStyle style;
  return style;
}

namespace {

constexpr uint16_t kHard = 0x8000;
constexpr char16_t kHardSpace = 0xB6;
constexpr char16_t kMusicNote = 0xA7;

std::string Utf8(std::string_view raw) { return DecodeXmlTextUtf8(raw, true); }

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// The whole text content of an element, raw; elements nested deeper than 64 levels add nothing.
void AppendRawText(const pugi::xml_node& node, std::string& out, int depth) {
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    else if (n.type() == pugi::node_element && depth < 64) AppendRawText(n, out, depth + 1);
  }
}

std::string RawText(const pugi::xml_node& node) {
  std::string out;
  AppendRawText(node, out, 0);
  return out;
}

// The namespace declarations in force at an element: one level per element that declares any, each level
// pointing at the one outside it, so that finding a prefix costs the nesting, not the declarations' count.
struct NsScope {
  const NsScope* pOuter = nullptr;
  std::unordered_map<std::string_view, std::string_view> prefixes;  // "" for the default namespace
};

std::string_view NamespaceOf(const NsScope* scope, std::string_view prefix) {
  for (; scope; scope = scope->pOuter) {
    auto it = scope->prefixes.find(prefix);
    if (it != scope->prefixes.end()) return it->second;
  }
  return {};
}

std::string_view PrefixOf(const pugi::xml_node& element) {
  const std::string_view name(element.name());
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

struct PendingEntry {
  std::u16string text;
  std::vector<uint16_t> attrs;
  double x = 10, y = 90, w = 0, h = 0;
  std::string region, textAlign, origin, displayAlign;
};

// The values in force inside a paragraph: the paragraph's, the division's and the body's, and the spans'.
struct Context {
  std::string region;
  bool bRegionFromDiv = false;
  std::string style, origin, extent, textAlign;
  std::string paraFontStyle, paraColor, paraDecoration;
  std::string spanStyle, spanFontStyle, spanColor, spanDecoration;
  bool bPreserve = false;
  // The active time of the element read (frames), and the piece of the paragraph's time being read: an
  // element timed apart from the piece (a span not yet begun or already ended, or hidden by a <set>) adds
  // nothing.
  int64_t nActiveBegin = 0;
  std::optional<int64_t> nActiveEnd;
  int64_t nPieceBegin = 0;
  std::optional<int64_t> nPieceEnd;
};

}  // namespace

struct CSmpteTt::Impl {
  CQuilloDoc* pDoc = nullptr;
  IReporter* pLog = nullptr;
  const CXmlTree* pTree = nullptr;
  int nFormatId = TtFormat_Ttml;
  bool bSubtitleDevice = false;
  bool b16x9 = false;
  bool bNoRaw = false;
  bool b608Data = false;
  bool bParagraphs = false;
  bool bCancelled = false;
  int nConversionTarget = -1;
  int nMode = 0;
  int nService = 0;
  bool bOverIndent = false;
  TtmlTimeBase time;
  int nFileRateIndex = -1;
  int nDropMode = -1;
  int nExtentW = 720, nExtentH = 487;
  double dAspect = 4.0 / 3.0;
  double dCellWidth = 2.5, dLineHeight = 80.0 / 15.0;
  std::vector<pugi::xml_node> regions, styles;
  int nCurrentRegionIndex = -1;
  std::string strBodyStyle, strBodyRegion;
  std::string strFontSize, strFontFamily, strOutline, strTextColor, strBackground;
  double dFontSize = 0;
  int nFontSizeUnit = TT_UNIT_NOTHING;
  COLORREF crText = 0xFFFFFF;
  COLORREF crOutline = 0;
  bool bOutlineColorFound = false;
  double dOutlineThickness = 0;
  int nOutlineUnit = TT_UNIT_NOTHING;

  std::u16string buffer;
  std::vector<uint16_t> bufferAttr;
  size_t nDroppedChars = 0;
  std::vector<PendingEntry> pending;
  int nPendingMode = 0;
  bool bPrevExists = false;
  int64_t nPrevIn = 0;
  std::optional<int64_t> nPrevOut;
  double dPrevY = 0, dPrevHeight = 0;
  int64_t nIn = 0;
  std::optional<int64_t> nOut;
  std::unique_ptr<CCaptionTextComposer> pComposer;
  std::vector<ParagraphTimes>* pTimes = nullptr;  // the probe's list: no rows are written
  std::unique_ptr<CImportWarnings> pWarnings;     // the file's faults, told as the import goes
  int nParagraphNo = 0;                           // the paragraphs walked, in document order
  bool bLenientTold = false, bPastDayTold = false;
  int nLenientMore = 0;
  std::string strParagraphName;  // of the paragraph walked
  bool bStackedState = false;    // paragraphs shown together are being read into one caption
  void Warn(const std::string& text) {
    if (pWarnings) pWarnings->Warn(text);
  }

  // Namespace scopes of the elements walked (kept while their paragraphs are read), and those of one
  // paragraph while it is read. A streamed walk reads each container's start tag on its own: its scope keeps
  // a copy of its declarations.
  std::deque<NsScope> scopes, paragraphScopes;
  std::deque<std::string> scopeText;
  const NsScope* EnterScope(const pugi::xml_node& element, const NsScope* outer, std::deque<NsScope>& into,
                            bool bCopy = false) {
    NsScope* scope = nullptr;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      std::string_view name(a.name()), value(a.value());
      if (name != "xmlns" && name.substr(0, 6) != "xmlns:") continue;
      if (!scope) {
        scope = &into.emplace_back();
        scope->pOuter = outer;
      }
      if (bCopy) {
        name = scopeText.emplace_back(name);
        value = scopeText.emplace_back(value);
      }
      scope->prefixes.emplace(name.size() > 6 ? name.substr(6) : std::string_view(), value);
    }
    return scope ? scope : outer;
  }
  // An element of another vocabulary than timed text's own: it and its content are not caption text. An
  // element whose prefix nothing binds counts as timed text, as older files write them.
  static bool IsForeignElement(const pugi::xml_node& element, const NsScope* scope) {
    const std::string_view ns = NamespaceOf(scope, PrefixOf(element));
    if (ns.empty() || ns == "http://www.w3.org/ns/ttml") return false;
    // The drafts' namespaces (http://www.w3.org/2006/10/ttaf1 and the like).
    if (ns.substr(0, 17) == "http://www.w3.org" && ns.size() > 6 && ns.substr(ns.size() - 6) == "/ttaf1") return false;
    return true;
  }

  // The body's paragraphs with their times, in document order until they are sorted by begin. A streamed
  // walk keeps where each paragraph stands in the bytes and reads it again when its turn comes. They are
  // held in blocks (no copy as they grow) and sorted only when they are out of order.
  struct TimedParagraph {
    pugi::xml_node p;
    size_t nOffset = 0;             // streamed: the paragraph's bytes
    uint32_t nLength = 0;
    int nDiv = -1;                  // its division in `divisions`
    const NsScope* scope = nullptr; // the scope around it
    int64_t nBegin = 0;
    int64_t nEnd = 0;
    bool bEnd = false;              // whether it has an end
    // A paragraph whose spans (or <set> elements) change what it shows is read as pieces, one for each
    // time between two such changes: the piece's begin and end above, the paragraph's own begin here.
    int64_t nParagraphBegin = 0;
    bool bPiece = false;
    // The text that stood between the previous paragraph and this one, in `leadingTexts`.
    uint32_t nLeadingText = 0, nLeadingTextLength = 0;
  };
  std::deque<TimedParagraph> paragraphs;
  std::string leadingTexts;
  // The region and style of each division walked (raw).
  struct Division {
    std::string region, style;
  };
  std::vector<Division> divisions;
  // A streamed walk's bytes, and the tree of the paragraph read from them.
  std::string_view streamBytes;
  CXmlTree paragraphTree;
  // The open time containers of the walk, innermost last.
  struct Container {
    bool bSeq = false;
    int64_t nBase = 0, nNext = 0, nBegin = 0;
    std::optional<int64_t> nLatest, nExplicitEnd;
    std::optional<int64_t> nClipEnd;  // the earliest end of it and the containers around it: children end by it
    std::string region;               // the region it names, or the one around it
    int nDiv = -1;
    const NsScope* scope = nullptr;
    int nDepth = 1;
  };
  std::vector<Container> walk;
  // The heads of a streamed document, each read as a tree of its own (its regions and styles point into it).
  std::vector<std::unique_ptr<CXmlTree>> heads;
  std::string strStrayText;
  bool bSeenParagraph = false;
  // Nesting deeper than this is refused: the walk would otherwise recurse once per level.
  static constexpr int kMaxBodyDepth = 64;
  int nTooDeep = 0;      // the depth found beyond the limit in the body (0: within it)
  int nTooDeepHead = 0;  // and in the head

  // --- values -------------------------------------------------------------------------------------------
  bool DecodeTime(std::string_view raw, int64_t& nFrames, bool* pLenient = nullptr) const {
    return ParseTtmlTime(Utf8(raw), time, nFrames, pLenient);
  }
  static double RateOfIndex(int nIndex) { return RealFrameRateOfIndex(nIndex); }

  // The first entry of a list with each xml:id, indexed once so that a lookup costs no scan of the list.
  struct IdIndex {
    size_t nIndexed = 0;
    std::unordered_map<std::string, size_t> first;
  };
  IdIndex styleIds, regionIds;
  int IndexOfId(const std::vector<pugi::xml_node>& list, IdIndex& index, std::string_view name) {
    for (; index.nIndexed < list.size(); ++index.nIndexed)
      index.first.emplace(Utf8(XmlRawAttr(list[index.nIndexed], "id", "xml")), index.nIndexed);
    auto it = index.first.find(std::string(name));
    return it == index.first.end() ? -1 : static_cast<int>(it->second);
  }
  const pugi::xml_node* FindById(const std::vector<pugi::xml_node>& list, std::string_view name) {
    const int i = IndexOfId(list, &list == &styles ? styleIds : regionIds, name);
    return i < 0 ? nullptr : &list[static_cast<size_t>(i)];
  }

  // --- root -----------------------------------------------------------------------------------------------
  void ReadRoot(const pugi::xml_node& tt, const ImportOptions& options, const FormatContext& ctx) {
    const std::string rateText = Utf8(XmlRawAttr(tt, "frameRate", "ttp"));
    uint32_t rate = rateText.empty() ? 0 : ParseFirstInteger(rateText);
    if (rate != 24 && rate != 25 && rate != 30 && rate != 50 && rate != 60) rate = 0;
    // Without a multiplier the rate is the one named (TTML's default multiplier is 1:1).
    int slowed = 0;
    double mulNum = 1, mulDen = 1;
    const std::string mult = Utf8(XmlRawAttr(tt, "frameRateMultiplier", "ttp"));
    if (!mult.empty()) {
      double a = 0, b = 0;
      int ua = 0, ub = 0;
      ParseLengthPair(mult, a, b, ua, ub);
      if (a > 0 && b > 0) {
        slowed = a / b < 0.9995 ? 1 : 0;
        mulNum = a;
        mulDen = b;
      }
    }
    // The document's own rate counts "f" offsets and clock frames (TTML's default 30 without one).
    const bool bRateIsInteger =
        !rateText.empty() && std::all_of(rateText.begin(), rateText.end(), [](char c) { return c >= '0' && c <= '9'; });
    const double fileRate = bRateIsInteger && ParseFirstInteger(rateText) > 0 ? ParseFirstInteger(rateText) : 30.0;
    time.dFileRate = fileRate * mulNum / mulDen;
    const std::string sub = Utf8(XmlRawAttr(tt, "subFrameRate", "ttp"));
    if (!sub.empty() && ParseFirstInteger(sub) > 0) time.dSubFrameRate = ParseFirstInteger(sub);
    const std::string tick = Utf8(XmlRawAttr(tt, "tickRate", "ttp"));
    if (!tick.empty() && ParseFirstInteger(tick) > 0) time.dTickRate = ParseFirstInteger(tick);
    else if (!rateText.empty()) time.dTickRate = time.dFileRate * time.dSubFrameRate;
    else time.dTickRate = 1;

    const std::string extent = Utf8(XmlRawAttr(tt, "extent", "tts"));
    if (!extent.empty()) {
      double w = 0, h = 0;
      int uw = 0, uh = 0;
      ParseLengthPair(extent, w, h, uw, uh);
      nExtentW = static_cast<int>(std::clamp(w, -1e9, 1e9));
      nExtentH = static_cast<int>(std::clamp(h, -1e9, 1e9));
    }
    const std::string aspect = Utf8(XmlRawAttr(tt, "aspectRatio", "ittp"));
    if (!aspect.empty()) {
      double a = 0, b = 0;
      int ua = 0, ub = 0;
      ParseLengthPair(aspect, a, b, ua, ub);
      if (a > 0 && b > 0) dAspect = a / b;
    }
    const std::string drop = Utf8(XmlRawAttr(tt, "dropMode", "ttp"));
    nDropMode = Contains(drop, "dropNTSC") ? 1 : Contains(drop, "dropPAL") ? 2 : Contains(drop, "nonDrop") ? 0 : -1;
    const std::string base = Utf8(XmlRawAttr(tt, "timeBase", "ttp"));
    if (!Contains(base, "media") && Contains(base, "smpte")) time.bSmpteLabels = true;

    switch (rate) {
      case 24: nFileRateIndex = slowed ? 4 : 3; break;
      case 25: nFileRateIndex = 2; break;
      case 30: nFileRateIndex = slowed ? 1 : 0; break;
      case 50: nFileRateIndex = 5; break;
      case 60: nFileRateIndex = slowed ? 6 : 7; break;
      default: nFileRateIndex = -1;
    }
    int proposed = -1;
    switch (nFileRateIndex) {
      case 0: case 7: proposed = nDropMode == 1 ? 1 : 0; break;
      case 1: case 6: proposed = nDropMode == 0 ? 0 : 1; break;
      case 2: case 5: proposed = 2; break;
      case 3: case 4: proposed = 3; break;
      default: break;
    }

    const bool bBatch = ctx.Reporter().IsBatchMode() || !ctx.pDialogs;
    if (!bBatch) {
      TimeCodeModeChoice c;
      c.nDocumentMode = nMode;
      c.nCurrentRateIndex = options.ImportFrameRate;
      c.nFileRateIndex = nFileRateIndex;
      c.nFileDropMode = nDropMode;
      const bool bBoth = nFileRateIndex >= 0 && proposed >= 0;
      c.nProposedMode = bBoth ? proposed : nMode;
      c.nProposedRateIndex = bBoth ? nFileRateIndex : options.ImportFrameRate;
      c.nConversion = nMode;
      if (!ctx.pDialogs->ChooseTimeCodeMode(c)) {
        bCancelled = true;
        return;
      }
      if (c.nChosenMode >= 0 && c.nChosenMode != nMode && !pTimes) {
        if (pDoc->SetTimeCodeMode(c.nChosenMode, true, true)) nMode = pDoc->GetTimeCodeMode();
      }
      time.dRate = RateOfIndex(c.nChosenRateIndex >= 0 ? c.nChosenRateIndex : options.ImportFrameRate);
      if (c.bConvert) nConversionTarget = c.nConversion;
    } else if (nFormatId == TtFormat_Ttml || nFormatId == TtFormat_Itt) {
      int mode = options.BatchTimeCodeMode >= 0 ? options.BatchTimeCodeMode : proposed >= 0 ? proposed : nMode;
      if (mode != nMode && !pTimes) {
        if (pDoc->SetTimeCodeMode(mode, true, true)) nMode = pDoc->GetTimeCodeMode();
      } else if (pTimes) {
        nMode = mode;
      }
      const int index = options.BatchVideoFrameRate >= 0 ? options.BatchVideoFrameRate
                        : nFileRateIndex >= 0            ? nFileRateIndex
                                                         : options.ImportFrameRate;
      time.dRate = RateOfIndex(index);
      if (!pTimes && (options.BatchVideoFrameRate >= 0 || nFileRateIndex >= 0)) pDoc->m_nTimesFrameRate = index;
      nConversionTarget = 0;
    }
    time.nMode = nMode;
  }

  // --- head -----------------------------------------------------------------------------------------------
  void ReadHead(const pugi::xml_node& node, const ImportOptions& options, int depth = 1) {
    if (depth > kMaxBodyDepth) {
      nTooDeepHead = depth;
      return;
    }
    for (pugi::xml_node n = node.first_child(); n && !nTooDeepHead; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view name = XmlLocalName(n.name());
      if (name == "region") regions.push_back(n);
      else if (name == "style") styles.push_back(n);
      else if (name == "desc") ReadDescription(RawText(n));
      else if (name == "data" && !b608Data) Read608Data(n);
      ReadHead(n, options, depth + 1);
    }
  }

  void ReadDescription(std::string_view raw) {
    // Files this system wrote before version 5.18e label frames with SMPTE time codes.
    const std::string text = Utf8(raw);
    const size_t at = text.find("Quillora V");
    if (at == std::string::npos || text.size() < at + 10 + 5) return;
    const std::string version = text.substr(at + 10, 5);  // "5.18e": major, point, two minor digits, letter
    if (version < "5.18e") time.bSmpteLabels = true;
  }

  static void OnPacket(void* pUser, uint32_t nFrame, const uint8_t* p) {
    CCapDecoder& decoder = *static_cast<CCapDecoder*>(pUser);
    uint8_t f1[2] = {static_cast<uint8_t>(p[0] & 0x7F), static_cast<uint8_t>(p[1] & 0x7F)};
    uint8_t f2[2] = {static_cast<uint8_t>(p[2] & 0x7F), static_cast<uint8_t>(p[3] & 0x7F)};
    decoder.DecodeCaptionFileData(nFrame, f1, 2, 0);
    decoder.DecodeCaptionFileData(nFrame, f2, 2, 1);
  }

  void Read608Data(const pugi::xml_node& data) {
    if (bNoRaw || pTimes) return;
    const std::string_view begin = XmlRawAttr(data, "begin");
    int64_t start = 0;
    if (begin.empty() || !DecodeTime(begin, start)) return;  // the element is ignored; the paragraphs count
    CCaptionRowDocWriter rows(*pDoc, nullptr, pDoc->GetRowCount() + 1);
    CCapDecoder decoder;
    decoder.Init(nullptr, &rows, pDoc->GetRowCount() + 1, nMode);
    decoder.m_bCorrectOverIndent = bOverIndent;
    const uint32_t mask = nService == 1 ? 2u : nService == 2 ? 4u : nService == 3 ? 8u : 1u;
    decoder.SetOptions(mask, false, false, false, false, false);
    decoder.BeginDecoding();
    const int64_t day = CTimecode::FramesPerDay(nMode);
    C608DataDecoder packets(static_cast<uint32_t>(start % day), nMode == TC_MODE_FILM, OnPacket, &decoder);
    packets.Feed(RawText(data));
    decoder.EndDecoding();
    b608Data = true;
  }

  // --- body styles ----------------------------------------------------------------------------------------
  void ReadFontStyles() {
    if (styles.empty()) return;
    if (!strBodyStyle.empty())
      if (const pugi::xml_node* s = FindById(styles, strBodyStyle)) {
        strFontSize = Utf8(XmlRawAttr(*s, "fontSize", "tts"));
        strFontFamily = Utf8(XmlRawAttr(*s, "fontFamily", "tts"));
        strOutline = Utf8(XmlRawAttr(*s, "textOutline", "tts"));
        strTextColor = Utf8(XmlRawAttr(*s, "color", "tts"));
      }
    if (strFontSize.empty() || strFontFamily.empty() || strOutline.empty())
      for (const pugi::xml_node& s : styles) {
        if (strFontSize.empty()) strFontSize = Utf8(XmlRawAttr(s, "fontSize", "tts"));
        if (strFontFamily.empty()) strFontFamily = Utf8(XmlRawAttr(s, "fontFamily", "tts"));
        if (strOutline.empty()) strOutline = Utf8(XmlRawAttr(s, "textOutline", "tts"));
        if (strTextColor.empty()) strTextColor = Utf8(XmlRawAttr(s, "color", "tts"));
      }
    if (!strFontSize.empty()) {
      if (nFormatId == TtFormat_NetflixCc) strFontSize = "80%";
      double a = 0, b = 0;
      int ua = 0, ub = 0;
      ParseLengthPair(strFontSize, a, b, ua, ub);
      if (ua == TT_UNIT_NONE || ua == TT_UNIT_PERCENT || ua == TT_UNIT_PIXELS) {
        dFontSize = a;
        nFontSizeUnit = ua;
        if (ua == TT_UNIT_PIXELS) {
          if (nExtentW > 0) dCellWidth = a / nExtentW * 100;
          if (nExtentH > 0) dLineHeight = a / nExtentH * 100;
        } else {
          dCellWidth = a * 0.03125;
          dLineHeight = a / 15;
        }
        if (ub == TT_UNIT_NONE || ub == TT_UNIT_PERCENT || ub == TT_UNIT_PIXELS) {
          dFontSize = b;
          nFontSizeUnit = ub;
          if (ub == TT_UNIT_PIXELS) {
            if (nExtentH > 0) dLineHeight = b / nExtentH * 100;
          } else {
            dLineHeight = b / 15;
          }
        }
        // A size of nothing places nothing: the defaults stay.
        if (!(dCellWidth > 0) || !std::isfinite(dCellWidth)) dCellWidth = 2.5;
        if (!(dLineHeight > 0) || !std::isfinite(dLineHeight)) dLineHeight = 80.0 / 15.0;
        dCellWidth = std::min(dCellWidth, 100.0);
        dLineHeight = std::min(dLineHeight, 100.0);
      }
    }
    if (!strOutline.empty()) {
      std::string_view o = TrimView(strOutline);
      const size_t sp = o.find_first_of(" \t");
      std::string_view first = o.substr(0, sp), second = sp == std::string_view::npos ? "" : TrimView(o.substr(sp));
      TtColor c;
      if (ParseTtColor(first, c)) {
        crOutline = c.cr;
        bOutlineColorFound = true;
        if (!second.empty()) dOutlineThickness = ParseLength(second, nOutlineUnit);
      } else {
        dOutlineThickness = ParseLength(first, nOutlineUnit);
      }
    }
  }

  void ReadBackgroundStyles() {
    if (regions.empty()) return;
    if (!strBodyRegion.empty())
      if (const pugi::xml_node* r = FindById(regions, strBodyRegion))
        strBackground = Utf8(XmlRawAttr(*r, "backgroundColor", "tts"));
    if (strBackground.empty())
      for (const pugi::xml_node& r : regions)
        if (XmlAttr(r, "backgroundColor", "tts")) {
          strBackground = Utf8(XmlRawAttr(r, "backgroundColor", "tts"));
          break;
        }
  }

  // --- body -----------------------------------------------------------------------------------------------
  // What the body's start tag sets: its styles and the time its children count from. FALSE when the walk
  // is over before it began (a division nested too deep cannot be, here).
  void BeginBody(const pugi::xml_node& body, const pugi::xml_node& tt, bool bCopyScopes) {
    strBodyStyle = Utf8(XmlRawAttr(body, "style"));
    strBodyRegion = Utf8(XmlRawAttr(body, "region"));
    ReadFontStyles();
    ReadBackgroundStyles();
    TtColor c;
    if (!strTextColor.empty() && ParseTtColor(strTextColor, c)) crText = c.cr;
    paragraphs.clear();
    leadingTexts.clear();
    divisions.clear();
    scopes.clear();
    scopeText.clear();
    walk.clear();
    const NsScope* scope = EnterScope(tt, nullptr, scopes, bCopyScopes);
    Container root;
    // The body's begin is where its children count from; its end (or dur) ends them all.
    TimeNotes notes;
    ExplicitTimes(body, 0, root.nBegin, root.nExplicitEnd, notes);
    TellTimeNotes("the body", notes);
    root.bSeq = IsSeq(body);
    root.nBase = root.nNext = root.nBegin;
    root.nLatest = root.nBegin;
    root.nClipEnd = root.nExplicitEnd;
    root.region = strBodyRegion;
    root.scope = EnterScope(body, scope, scopes, bCopyScopes);
    walk.push_back(root);
  }

  void EndBody() {
    walk.clear();
    if (nTooDeep || pTimes) return;
    // Rows follow the paragraphs' begin times; paragraphs that begin together keep their document order.
    auto earlier = [](const TimedParagraph& x, const TimedParagraph& y) { return x.nBegin < y.nBegin; };
    if (!std::is_sorted(paragraphs.begin(), paragraphs.end(), earlier))
      std::stable_sort(paragraphs.begin(), paragraphs.end(), earlier);
    if (nLenientMore > 0)
      Warn(std::to_string(nLenientMore) + " more elements have clock times with fewer than two hour digits; they are "
                                          "read as written.");
    // Paragraphs whose times overlap are shown together: wherever one begins or ends while others show, a
    // caption of all those shown then follows (TTML's timing, as ttconv and imscJS show such files).
    CCueQueue queue;
    for (size_t k = 0; k < paragraphs.size(); ++k)
      queue.Add(paragraphs[k].nBegin,
                paragraphs[k].bEnd ? std::optional<int64_t>(paragraphs[k].nEnd) : std::nullopt,
                static_cast<uint32_t>(k));
    CCueQueueRules rules;
    rules.bStackOverlaps = true;
    rules.nMaxStackedRows = static_cast<int>(2 * kMaxPendingParagraphs);
    rules.bSort = false;  // sorted above
    bool bScreenClear = true;
    int nRowsBefore = 0;
    queue.TakeRows(rules, [&](const CCueRowEvent& ev) {
      if (ev.bClear) {
        FlushSubtitles();
        if (!bScreenClear) AddRowAt(ev.nStart);
        bScreenClear = true;
        return true;
      }
      if (ev.nRow == 0) {
        FlushSubtitles();
        nRowsBefore = pDoc->GetRowCount();
        bStackedState = ev.nRows > 1;
      }
      ProcessParagraph(paragraphs[ev.nPayload], ev.nStart);
      if (ev.nRow + 1 == ev.nRows) {
        FlushSubtitles();
        bStackedState = false;
        // A time where nothing of what is shown has text (a span not begun yet) clears the screen.
        if (pDoc->GetRowCount() > nRowsBefore) {
          bScreenClear = false;
        } else if (!bScreenClear) {
          AddRowAt(ev.nStart);
          bScreenClear = true;
        }
      }
      return true;
    });
    if (queue.DroppedCues())
      Warn(std::to_string(queue.DroppedCues()) + " paragraphs are shown at times when more than " +
           std::to_string(rules.nMaxStackedRows) + " others show; each is left off from then on.");
    paragraphs.clear();
    leadingTexts.clear();
    divisions.clear();
    scopes.clear();
    scopeText.clear();
  }

  void ReadBody(const pugi::xml_node& body) {
    BeginBody(body, body.parent(), false);
    WalkChildren(body);
    EndBody();
  }

  void WalkChildren(const pugi::xml_node& parent) {
    for (pugi::xml_node n = parent.first_child(); n && !nTooDeep; n = n.next_sibling()) {
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        WalkText(n.value());
        continue;
      }
      if (n.type() != pugi::node_element) continue;
      if (WalkElement(n, 0, 0, false) != Child::Container) continue;
      WalkChildren(n);
      CloseContainer();
    }
  }

  // The body read as a stream: from its start tag (the token `x` read last) to its end tag.
  void ReadBodyStream(CXmlStream& x, const pugi::xml_node& tt) {
    CXmlTree bodyTree, tagTree;
    bodyTree.Load(x.StartTagDocument());
    BeginBody(bodyTree.Document().first_child(), tt, true);
    streamBytes = x.Bytes();
    const size_t depth = x.Depth();
    for (;;) {
      const CXmlStream::Token token = x.Next();
      if (token == CXmlStream::Token::Text) {
        // Line ends as the tree reads them.
        if (bSeenParagraph) AppendWithLineFeeds(x.Raw(), strStrayText);
        continue;
      }
      if (token == CXmlStream::Token::EndTag) {
        if (x.Depth() < depth) break;
        CloseContainer();
        continue;
      }
      if (token != CXmlStream::Token::StartTag) break;  // the first pass read the same bytes whole
      if (nTooDeep) {
        x.SkipElement();
        continue;
      }
      // A paragraph is read whole, any other element by its start tag (its children follow as tokens when it
      // is a container); what is not walked is skipped.
      const size_t at = x.Offset();
      const bool bParagraph = LocalName(x.Name()) == "p";
      if (bParagraph && !x.SkipElement()) break;
      if (tagTree.Load(bParagraph ? std::string(x.Raw()) : x.StartTagDocument()) != CXmlTree::LoadStatus::Ok) {
        if (!bParagraph) x.SkipElement();
        continue;
      }
      const Child kind = WalkElement(tagTree.Document().first_child(), at, x.Raw().size(), true);
      if (!bParagraph && kind != Child::Container) x.SkipElement();
    }
    EndBody();
    streamBytes = {};
  }

  static std::string_view LocalName(std::string_view qname) {
    const size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
  }

  static void AppendWithLineFeeds(std::string_view raw, std::string& out) {
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\r') {
        out += raw[i];
        continue;
      }
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
  }

  static bool IsSeq(const pugi::xml_node& node) { return TrimView(XmlRawAttr(node, "timeContainer")) == "seq"; }

  // What reading an element's times found: a clock time read leniently, attributes that could not be read,
  // and whether its own attributes give it a time of some length (a dur above zero, or an end after its
  // begin) however short.
  struct TimeNotes {
    bool bLenient = false;
    bool bPositive = false;
    std::string unread;
  };
  // The element's begin from its sync base (the base without one), and its end from the same base or from its
  // begin by "dur" (the earlier of the two); no end when it has neither. A time that cannot be read counts as
  // absent, as ttconv reads it.
  void ExplicitTimes(const pugi::xml_node& node, int64_t base, int64_t& nBegin, std::optional<int64_t>& nEnd,
                     TimeNotes& notes) {
    int64_t v = 0;
    double dBegin = 0, dEnd = 0, dDur = 0;
    auto read = [&](const char* attr, int64_t& frames, double& seconds) {
      const std::string_view text = XmlRawAttr(node, attr);
      if (text.empty()) return false;
      const std::string u = Utf8(text);
      if (ParseTtmlTime(u, time, frames, &notes.bLenient)) {
        ParseTtmlSeconds(u, time, seconds, &notes.bLenient);
        return true;
      }
      notes.unread += std::string(notes.unread.empty() ? "" : ", ") + attr + "=\"" + u + "\"";
      return false;
    };
    nBegin = base;
    const bool bBegin = read("begin", v, dBegin);
    if (bBegin) nBegin = v + base;
    nEnd.reset();
    if (read("end", v, dEnd)) {
      nEnd = v + base;
      notes.bPositive = dEnd > (bBegin ? dBegin : 0.0);
    }
    if (read("dur", v, dDur)) {
      const int64_t byDur = nBegin + v;
      if (!nEnd || byDur < *nEnd) {
        nEnd = byDur;
        notes.bPositive = dDur > 0;
      }
    }
  }

  void TellTimeNotes(const std::string& name, const TimeNotes& notes) {
    if (!notes.unread.empty())
      Warn(name + ": the time " + notes.unread + " cannot be read; it is ignored.");
    if (notes.bLenient) {
      if (!bLenientTold) {
        bLenientTold = true;
        Warn(name + ": a clock time with fewer than two hour digits is read as written.");
      } else {
        ++nLenientMore;
      }
    }
  }

  // How the warnings name a paragraph: its place in the document, its xml:id and its begin as written.
  std::string ParagraphName(const pugi::xml_node& p) const {
    std::string name = "paragraph " + std::to_string(nParagraphNo);
    const std::string_view id = XmlRawAttr(p, "id", "xml");
    if (!id.empty()) name += " (xml:id \"" + Utf8(id) + "\")";
    const std::string_view begin = XmlRawAttr(p, "begin");
    if (!begin.empty()) name += " begin=\"" + Utf8(begin) + "\"";
    return name;
  }

  // The active time of a region (TTML 1 section 12: content shows in a region while the region is active),
  // on the document's time line; no end when it has none.
  struct RegionTime {
    int64_t nBegin = 0;
    std::optional<int64_t> nEnd;
  };
  std::unordered_map<std::string, RegionTime> regionTimes;
  const RegionTime* TimeOfRegion(const std::string& name) {
    if (name.empty() || regions.empty()) return nullptr;
    auto it = regionTimes.find(name);
    if (it == regionTimes.end()) {
      RegionTime t;
      if (const pugi::xml_node* r = FindById(regions, name)) {
        TimeNotes notes;
        ExplicitTimes(*r, 0, t.nBegin, t.nEnd, notes);
        TellTimeNotes("region \"" + name + "\"", notes);
      }
      it = regionTimes.emplace(name, t).first;
    }
    return &it->second;
  }

  // The times inside a paragraph where what it shows changes: the begins and ends of its timed spans and of
  // the <set> elements that show or hide it or a span, within the paragraph's time (`begin` to `end`).
  static constexpr size_t kMaxPieces = 64;
  void InnerChanges(const pugi::xml_node& parent, int64_t begin, std::optional<int64_t> end,
                    std::vector<int64_t>& changes, int depth) {
    if (depth > 64) return;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view name = XmlLocalName(n.name());
      if (name != "span" && name != "set") continue;
      if (name == "set" && XmlRawAttr(n, "display", "tts").empty() && XmlRawAttr(n, "visibility", "tts").empty())
        continue;
      int64_t b = begin;
      std::optional<int64_t> e;
      TimeNotes notes;
      ExplicitTimes(n, begin, b, e, notes);
      TellTimeNotes(std::string("a ") + std::string(name) + " of " + strParagraphName, notes);
      if (end && (!e || *e > *end)) e = end;
      const bool bTimed = !XmlRawAttr(n, "begin").empty() || !XmlRawAttr(n, "end").empty() ||
                          !XmlRawAttr(n, "dur").empty();
      if (bTimed) {
        changes.push_back(b);
        if (e) changes.push_back(*e);
      }
      if (name == "span") InnerChanges(n, b, e, changes, depth + 1);
    }
  }

  // Whether an element (the paragraph or a span) of active time [begin, end) shows over the piece read: it is
  // timed apart from it, or hidden there by its own tts:display / tts:visibility or by a <set> child of it
  // that covers the piece.
  bool ShownInPiece(const pugi::xml_node& node, int64_t begin, std::optional<int64_t> end, const Context& c) {
    if (begin > c.nPieceBegin) return false;
    if (end && (!c.nPieceEnd || *end < *c.nPieceEnd)) return false;
    bool bShown = TrimView(XmlRawAttr(node, "display", "tts")) != "none" &&
                  TrimView(XmlRawAttr(node, "visibility", "tts")) != "hidden";
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
      if (!XmlIsElement(n, "set")) continue;
      const std::string_view display = TrimView(XmlRawAttr(n, "display", "tts"));
      const std::string_view visibility = TrimView(XmlRawAttr(n, "visibility", "tts"));
      if (display.empty() && visibility.empty()) continue;
      int64_t b = begin;
      std::optional<int64_t> e;
      TimeNotes notes;
      ExplicitTimes(n, begin, b, e, notes);
      if (end && (!e || *e > *end)) e = end;
      if (b > c.nPieceBegin || (e && (!c.nPieceEnd || *e < *c.nPieceEnd))) continue;  // not over the piece
      if (display == "none" || visibility == "hidden") bShown = false;
      else if (display == "auto" || visibility == "visible") bShown = true;
    }
    return bShown;
  }

  // The walk of the body's time containers in document order: in a parallel one each child counts from the
  // container's begin, in a sequential one from the end of the child before it. Every paragraph is recorded
  // with its times; a container's implicit end is the latest of its children's (none when a child has none).
  void WalkText(std::string_view raw) {
    // Text between paragraphs joins the next paragraph.
    if (bSeenParagraph) strStrayText += raw;
  }

  void ChildEnded(std::optional<int64_t> end) {
    Container& c = walk.back();
    if (!end) c.nLatest.reset();
    else if (c.nLatest && *end > *c.nLatest) c.nLatest = end;
  }

  enum class Child { Ignored, Paragraph, Container };
  // A child element of the innermost container (a paragraph whole, any other element at least its start tag;
  // nOffset and nLength: a streamed paragraph's bytes). A container is opened: its children follow, then
  // CloseContainer().
  Child WalkElement(const pugi::xml_node& n, size_t nOffset, size_t nLength, bool bCopyScopes) {
    Container& c = walk.back();
    const NsScope* inner = EnterScope(n, c.scope, paragraphScopes);
    const bool bForeign = IsForeignElement(n, inner);
    paragraphScopes.clear();
    if (bForeign) return Child::Ignored;
    const std::string_view name = XmlLocalName(n.name());
    if (name == "metadata" || name == "set" || name == "animation") return Child::Ignored;
    const int64_t childBase = c.bSeq ? c.nNext : c.nBase;
    std::optional<int64_t> end;
    if (name == "p") {
      if (pTree && !pTree->IsClosed(n)) {
        Warn("a paragraph cut short by the fault of the file is not imported");
        return Child::Ignored;
      }
      ++nParagraphNo;
      const std::string pname = ParagraphName(n);
      strParagraphName = pname;
      // A paragraph without a begin begins with its container (TTML 1 section 10.4), in a sequence after the
      // child before it.
      int64_t begin = childBase;
      TimeNotes notes;
      ExplicitTimes(n, childBase, begin, end, notes);
      TellTimeNotes(pname, notes);
      // Shorter than a frame, it still shows for one (as a SubRip cue does).
      if (end && *end <= begin && notes.bPositive) end = begin + 1;
      if (pTimes) pTimes->push_back({XmlRawAttr(n, "begin").empty() && !bSeenParagraph ? -1 : begin, end ? *end : -1});
      bSeenParagraph = true;
      if (c.bSeq) c.nNext = end ? *end : begin;
      ChildEnded(end);
      if (end && *end <= begin) {
        Warn(pname + " ends before it begins; it is not imported.");
        return Child::Ignored;
      }
      // Its containers' ends, and its region's time, bound what it shows.
      std::string region = Utf8(XmlRawAttr(n, "region"));
      if (region.empty()) region = c.region;
      std::optional<int64_t> shownEnd = end;
      if (c.nClipEnd && (!shownEnd || *c.nClipEnd < *shownEnd)) shownEnd = c.nClipEnd;
      int64_t shownBegin = begin;
      if (const RegionTime* r = TimeOfRegion(region)) {
        shownBegin = std::max(shownBegin, r->nBegin);
        if (r->nEnd && (!shownEnd || *r->nEnd < *shownEnd)) shownEnd = r->nEnd;
      }
      if (shownEnd && *shownEnd <= shownBegin) {
        Warn(pname + " lies outside the time of the division, body or region that holds it; it is not shown.");
        return Child::Ignored;
      }
      if (shownBegin >= CTimecode::FramesPerDay(nMode) && !bPastDayTold) {
        bPastDayTold = true;
        Warn(pname + " begins past 24 hours; its time is read within the day, as a time code is (and so are the "
                     "times of any later paragraph past 24 hours).");
      }
      TimedParagraph t;
      if (nLength) {
        t.nOffset = nOffset;
        t.nLength = static_cast<uint32_t>(nLength);
      } else {
        t.p = n;
      }
      t.nDiv = c.nDiv;
      t.scope = c.scope;
      t.nBegin = shownBegin;
      t.nEnd = shownEnd.value_or(0);
      t.bEnd = shownEnd.has_value();
      t.nParagraphBegin = begin;
      t.nLeadingText = static_cast<uint32_t>(leadingTexts.size());
      t.nLeadingTextLength = static_cast<uint32_t>(strStrayText.size());
      leadingTexts += strStrayText;
      strStrayText.clear();
      // Spans timed inside it (words that come one after another) and <set> elements make it pieces.
      std::vector<int64_t> changes;
      InnerChanges(n, begin, end, changes, 0);
      if (!changes.empty()) {
        std::sort(changes.begin(), changes.end());
        changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
        std::erase_if(changes, [&](int64_t x) { return x <= shownBegin || (shownEnd && x >= *shownEnd); });
        if (changes.size() + 1 > kMaxPieces) {
          Warn(pname + " changes what it shows " + std::to_string(changes.size()) + " times; the changes after the " +
               std::to_string(kMaxPieces - 1) + "th are not followed.");
          changes.resize(kMaxPieces - 1);
        }
      }
      if (changes.empty()) {
        paragraphs.push_back(t);
        return Child::Paragraph;
      }
      t.bPiece = true;
      int64_t from = shownBegin;
      for (size_t k = 0; k <= changes.size(); ++k) {
        TimedParagraph piece = t;
        piece.nBegin = from;
        if (k < changes.size()) {
          piece.nEnd = changes[k];
          piece.bEnd = true;
          from = changes[k];
        }
        if (k > 0) piece.nLeadingTextLength = 0;  // the text before it joins its first piece
        paragraphs.push_back(piece);
      }
      return Child::Paragraph;
    }
    if (c.nDepth > kMaxBodyDepth) {
      nTooDeep = c.nDepth;
      return Child::Ignored;
    }
    Container inside;
    inside.nBegin = childBase;
    const bool bDiv = name == "div";
    if (bDiv) {
      TimeNotes notes;
      ExplicitTimes(n, childBase, inside.nBegin, inside.nExplicitEnd, notes);
      TellTimeNotes("a division", notes);
    }
    inside.nClipEnd = c.nClipEnd;
    if (inside.nExplicitEnd && (!inside.nClipEnd || *inside.nExplicitEnd < *inside.nClipEnd))
      inside.nClipEnd = inside.nExplicitEnd;
    inside.region = c.region;
    if (bDiv && !XmlRawAttr(n, "region").empty()) inside.region = Utf8(XmlRawAttr(n, "region"));
    inside.bSeq = bDiv && IsSeq(n);
    inside.nBase = inside.nNext = inside.nBegin;
    inside.nLatest = inside.nBegin;
    inside.nDepth = c.nDepth + 1;
    inside.scope = EnterScope(n, c.scope, scopes, bCopyScopes);
    inside.nDiv = c.nDiv;
    if (bDiv) {
      inside.nDiv = static_cast<int>(divisions.size());
      divisions.push_back({std::string(XmlRawAttr(n, "region")), std::string(XmlRawAttr(n, "style"))});
    }
    walk.push_back(inside);
    return Child::Container;
  }

  void CloseContainer() {
    const Container inside = walk.back();
    walk.pop_back();
    if (walk.empty()) return;
    const std::optional<int64_t> implicitEnd = inside.bSeq ? std::optional<int64_t>(inside.nNext) : inside.nLatest;
    const std::optional<int64_t> end = inside.nExplicitEnd ? inside.nExplicitEnd : implicitEnd;
    Container& c = walk.back();
    if (c.bSeq) c.nNext = end ? *end : inside.nBegin;
    ChildEnded(end);
  }

  void SearchRegionData(const std::string& name, Context& c, std::string& displayAlign) {
    if (name.empty() || regions.empty()) return;
    const pugi::xml_node* found = nullptr;
    const int next = nCurrentRegionIndex + 1;
    if (next >= 0 && next < static_cast<int>(regions.size()) &&
        Utf8(XmlRawAttr(regions[next], "id", "xml")) == name) {
      found = &regions[next];
      nCurrentRegionIndex = next;
    } else if (const int i = IndexOfId(regions, regionIds, name); i >= 0) {
      found = &regions[static_cast<size_t>(i)];
      nCurrentRegionIndex = i;
    }
    if (!found) return;
    if (nFormatId != TtFormat_NetflixCc) {
      if (c.origin.empty()) c.origin = Utf8(XmlRawAttr(*found, "origin", "tts"));
      if (c.extent.empty()) c.extent = Utf8(XmlRawAttr(*found, "extent", "tts"));
    }
    if (c.textAlign.empty()) c.textAlign = Utf8(XmlRawAttr(*found, "textAlign", "tts"));
    if (displayAlign.empty()) displayAlign = Utf8(XmlRawAttr(*found, "displayAlign", "tts"));
  }

  // The style's font style and colour where they are empty, and its text alignment.
  void SearchStyleData(const std::string& names, std::string& fontStyle, std::string& color, std::string& align) {
    // A style reference may name several styles; the first that is defined counts.
    size_t pos = 0;
    while (pos < names.size()) {
      while (pos < names.size() && (names[pos] == ' ' || names[pos] == '\t')) ++pos;
      size_t end = names.find_first_of(" \t", pos);
      if (end == std::string::npos) end = names.size();
      if (end > pos) {
        if (const pugi::xml_node* s = FindById(styles, names.substr(pos, end - pos))) {
          if (fontStyle.empty()) fontStyle = Utf8(XmlRawAttr(*s, "fontStyle", "tts"));
          if (color.empty()) color = Utf8(XmlRawAttr(*s, "color", "tts"));
          align = Utf8(XmlRawAttr(*s, "textAlign", "tts"));
          return;
        }
      }
      pos = end;
    }
  }

  uint16_t AttributeWord(const Context& c) {
    std::string fontStyle = !c.spanFontStyle.empty() ? c.spanFontStyle : c.paraFontStyle;
    std::string color = !c.spanColor.empty() ? c.spanColor : c.paraColor;
    const std::string decoration = !c.spanDecoration.empty() ? c.spanDecoration : c.paraDecoration;
    const std::string style = !c.spanStyle.empty() ? c.spanStyle : c.style;
    std::string align;
    if ((fontStyle.empty() || color.empty()) && !style.empty() && !styles.empty())
      SearchStyleData(style, fontStyle, color, align);
    uint16_t w = c.bPreserve ? kHard : 0;
    if (fontStyle == "italic") w |= kComposeItalic;
    if (decoration == "underline") w |= kComposeUnderline;
    TtColor col;
    const bool ok = ParseTtColor(color, col);
    w |= static_cast<uint16_t>(ok && col.cr == crText ? 0 : ok ? col.nIndex : 7);
    return w;
  }

  void AppendText(std::string_view raw, uint16_t attr) {
    const std::u16string text = DecodeXmlText(raw, true);
    for (char16_t ch : text) {
      if (buffer.size() >= kMaxParagraphChars) {
        ++nDroppedChars;
        continue;
      }
      buffer.push_back(ch == 0x266A ? kMusicNote : ch);
      bufferAttr.push_back(attr);
    }
  }

  void CollectParagraph(const pugi::xml_node& parent, Context& c, int depth, const NsScope* scope) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        AppendText(n.value(), AttributeWord(c));
        continue;
      }
      if (n.type() != pugi::node_element) continue;
      const NsScope* nsInner = EnterScope(n, scope, paragraphScopes);
      if (IsForeignElement(n, nsInner)) continue;
      const std::string_view name = XmlLocalName(n.name());
      if (name == "br") {
        if (buffer.size() < kMaxParagraphChars) {
          buffer.push_back(u'\r');
          bufferAttr.push_back(kHard);
        }
        continue;
      }
      if (name == "metadata" || name == "set" || name == "animation") continue;
      if (depth > 64) continue;  // a nesting this deep holds no caption text
      if (name == "span") {
        Context inner = c;
        // Its own time, from the paragraph's (or the span's around it): outside the piece read it adds nothing.
        TimeNotes notes;
        ExplicitTimes(n, c.nActiveBegin, inner.nActiveBegin, inner.nActiveEnd, notes);
        if (c.nActiveEnd && (!inner.nActiveEnd || *c.nActiveEnd < *inner.nActiveEnd)) inner.nActiveEnd = c.nActiveEnd;
        if (!ShownInPiece(n, inner.nActiveBegin, inner.nActiveEnd, c)) continue;
        const std::string style = Utf8(XmlRawAttr(n, "style"));
        if (!style.empty()) inner.spanStyle = style;
        const std::string fs = Utf8(XmlRawAttr(n, "fontStyle", "tts"));
        if (!fs.empty()) inner.spanFontStyle = fs;
        const std::string col = Utf8(XmlRawAttr(n, "color", "tts"));
        if (!col.empty()) inner.spanColor = col;
        const std::string deco = Utf8(XmlRawAttr(n, "textDecoration", "tts"));
        if (!deco.empty()) inner.spanDecoration = deco;
        const std::string space = Utf8(XmlRawAttr(n, "space", "xml"));
        if (Contains(space, "default")) inner.bPreserve = false;
        else if (Contains(space, "preserve")) inner.bPreserve = true;
        CollectParagraph(n, inner, depth + 1, nsInner);
        continue;
      }
      CollectParagraph(n, c, depth + 1, nsInner);
    }
  }

  static std::string FirstSpanRegion(const pugi::xml_node& p) {
    pugi::xml_node s = p.find_node([](const pugi::xml_node& n) {
      return XmlIsElement(n, "span") && !XmlRawAttr(n, "region").empty();
    });
    return s ? Utf8(XmlRawAttr(s, "region")) : std::string();
  }

  // One paragraph (or piece of one) into the caption shown from `at`.
  void ProcessParagraph(const TimedParagraph& t, int64_t at) {
    pugi::xml_node p = t.p;
    if (t.nLength) {
      paragraphTree.Load(streamBytes.substr(t.nOffset, t.nLength));
      p = paragraphTree.Document().first_child();
    }
    const Division* div = t.nDiv >= 0 ? &divisions[static_cast<size_t>(t.nDiv)] : nullptr;
    if (!bParagraphs) {
      bParagraphs = true;  // text before the first paragraph was ignored; from now on it joins paragraphs
    }
    Context c;
    c.region = Utf8(XmlRawAttr(p, "region"));
    if (c.region.empty()) c.region = FirstSpanRegion(p);
    if (c.region.empty() && div) {
      c.region = Utf8(div->region);
      c.bRegionFromDiv = !c.region.empty();
    }
    if (c.region.empty()) c.region = strBodyRegion;
    c.style = Utf8(XmlRawAttr(p, "style"));
    if (c.style.empty() && div) c.style = Utf8(div->style);
    if (c.style.empty()) c.style = strBodyStyle;
    c.origin = Utf8(XmlRawAttr(p, "origin", "tts"));
    c.extent = Utf8(XmlRawAttr(p, "extent", "tts"));
    c.textAlign = Utf8(XmlRawAttr(p, "textAlign", "tts"));
    c.paraFontStyle = Utf8(XmlRawAttr(p, "fontStyle", "tts"));
    c.paraColor = Utf8(XmlRawAttr(p, "color", "tts"));
    c.paraDecoration = Utf8(XmlRawAttr(p, "textDecoration", "tts"));
    const std::string space = Utf8(XmlRawAttr(p, "space", "xml"));
    c.bPreserve = Contains(space, "preserve") && !Contains(space, "default");
    const bool bHasOrigin = !c.origin.empty();
    std::string displayAlign;
    SearchRegionData(c.region, c, displayAlign);
    if (c.textAlign.empty() && !c.style.empty() && !styles.empty()) {
      std::string fs, col, align;
      SearchStyleData(c.style, fs, col, align);
      c.textAlign = align;
    }

    nIn = at;
    nOut = t.bEnd ? std::optional<int64_t>(t.nEnd) : std::nullopt;
    c.nActiveBegin = t.nParagraphBegin;
    c.nPieceBegin = t.nBegin;
    c.nPieceEnd = nOut;
    if (!ShownInPiece(p, t.nParagraphBegin, std::nullopt, c)) return;
    if (t.nLeadingTextLength) AppendText(std::string_view(leadingTexts).substr(t.nLeadingText, t.nLeadingTextLength), 0);

    CollectParagraph(p, c, 0, EnterScope(p, t.scope, paragraphScopes));
    paragraphScopes.clear();
    if (nDroppedChars > 0) {
      Warn("a paragraph beginning at " + CTimecode(t.nParagraphBegin, nMode).GetText() + " is longer than " +
           std::to_string(kMaxParagraphChars) + " characters; " + std::to_string(nDroppedChars) +
           " characters past them are not imported.");
    }
    nDroppedChars = 0;
    if (!b608Data) ProcessSubtitle(c, displayAlign, bHasOrigin);
    buffer.clear();
    bufferAttr.clear();
  }

  // --- paragraphs to rows ---------------------------------------------------------------------------------
  void NormaliseWhiteSpace(std::u16string& text, std::vector<uint16_t>& attrs) {
    // Forced breaks arrive as CR and stay; other line ends are blanks; tabs go.
    std::u16string t;
    std::vector<uint16_t> a;
    t.reserve(text.size());
    a.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t ch = text[i];
      uint16_t w = attrs[i];
      if (ch == u'\r') ch = u'\n', w |= kHard;
      if (ch == u'\n' && !(w & kHard)) ch = u' ';
      if (ch == u'\t' && !(w & kHard)) continue;
      t.push_back(ch);
      a.push_back(w);
    }
    // A soft blank after a blank, or before a line end, goes.
    std::u16string t2;
    std::vector<uint16_t> a2;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == u' ' && !(a[i] & kHard)) {
        const char16_t prev = t2.empty() ? 0 : t2.back();
        const char16_t next = i + 1 < t.size() ? t[i + 1] : 0;
        if (prev == u' ' || prev == u'\t' || prev == u'\n' || next == u'\n') continue;
      }
      t2.push_back(t[i]);
      a2.push_back(a[i]);
    }
    // Per line: soft blanks at its ends go; the blanks left at its ends and runs of blanks become hard spaces.
    text.clear();
    attrs.clear();
    size_t start = 0;
    while (start <= t2.size()) {
      size_t end = t2.find(u'\n', start);
      if (end == std::u16string::npos) end = t2.size();
      size_t first = start, last = end;
      while (first < end && t2[first] == u' ' && !(a2[first] & kHard)) ++first;
      while (last > first && t2[last - 1] == u' ' && !(a2[last - 1] & kHard)) --last;
      size_t firstOther = first;
      while (firstOther < last && t2[firstOther] == u' ') ++firstOther;
      size_t lastOther = last;
      while (lastOther > firstOther && t2[lastOther - 1] == u' ') --lastOther;
      for (size_t i = first; i < last; ++i) {
        char16_t ch = t2[i];
        if (ch == u' ') {
          const char16_t prev = text.empty() || i == first ? 0 : text.back();
          if (i < firstOther || i >= lastOther || prev == u' ' || prev == kHardSpace) ch = kHardSpace;
        }
        text.push_back(ch);
        attrs.push_back(a2[i]);
      }
      if (end >= t2.size()) break;
      text.push_back(u'\n');
      attrs.push_back(a2[end]);
      start = end + 1;
    }
  }

  static int DisplayModeOf(const std::string& region) {
    if (Contains(region, "pop")) return 0;
    if (Contains(region, "rollup2")) return 2;
    if (Contains(region, "rollup3")) return 3;
    if (Contains(region, "rollup4")) return 4;
    if (Contains(region, "rollup")) return 3;
    if (Contains(region, "paint")) return 1;
    return 0;
  }

  void Compose(const std::u16string& text, const std::vector<uint16_t>& attrs) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\n') pComposer->LineBreak();
      else pComposer->Append(text[i], attrs[i] & 0x3F);
    }
  }

  void ProcessSubtitle(const Context& c, const std::string& displayAlign, bool bHasOrigin) {
    if (buffer.empty()) return;
    std::u16string text = buffer;
    std::vector<uint16_t> attrs = bufferAttr;
    NormaliseWhiteSpace(text, attrs);
    if (text.empty()) return;
    const int mode = DisplayModeOf(c.region);
    double x = 10, y = 90;
    if (!c.origin.empty()) {
      double a = 0, b = 0;
      int ua = 0, ub = 0;
      ParseLengthPair(c.origin, a, b, ua, ub);
      x = ua == TT_UNIT_PERCENT ? std::clamp(a, 0.0, 100.0) : 10;
      y = ub == TT_UNIT_PERCENT ? std::clamp(b, 0.0, 100.0) : 90;
    }
    double w = 0, h = 0;
    if (!c.extent.empty()) {
      double a = 0, b = 0;
      int ua = 0, ub = 0;
      ParseLengthPair(c.extent, a, b, ua, ub);
      w = ua == TT_UNIT_PERCENT ? std::clamp(a, 0.0, 100.0) : 0;
      h = ub == TT_UNIT_PERCENT ? std::clamp(b, 0.0, 100.0) : 0;
    }
    if (c.extent.empty() || w == 0 || h == 0) {
      size_t longest = 0, cur = 0, lines = 0;
      for (char16_t ch : text) {
        if (ch == u'\n') {
          ++lines;
          cur = 0;
        } else {
          longest = std::max(longest, ++cur);
        }
      }
      if (!text.empty() && text[0] != u'\n') ++lines;
      w = std::min(100.0, static_cast<double>(longest) * dCellWidth);
      h = std::min(100.0, static_cast<double>(lines) * dLineHeight);
    }
    if (c.bRegionFromDiv && mode >= 2 && mode <= 4) {
      y += dLineHeight * (mode - 1);
      y = std::min(y, 80 - dLineHeight);
    }
    if (mode >= 2 && mode <= 4) {
      FlushSubtitles();
      Compose(text, attrs);
      float hp, vp;
      if (b16x9) hp = x < dCellWidth * 0.5 + 20 ? 0.0f : static_cast<float>((x - 20) * 1.6666666666666667 / 100);
      else hp = x < dCellWidth * 0.5 + 10 ? 0.0f : static_cast<float>((x - 10) * 1.25 / 100);
      if (nFormatId == TtFormat_Pac && bSubtitleDevice) {
        vp = static_cast<float>(std::clamp((y - 10) / 80, 0.0, 1.0));
      } else if (y < dLineHeight * 0.5 + 10) {
        vp = 0.0f;
      } else if (y > 90 - dLineHeight * 0.5) {
        vp = -2.0f;
      } else {
        vp = static_cast<float>((y - 10) * 1.25 / 100);
      }
      // A roll-up caption without an alignment is left-justified, as roll-up captions are shown.
      int justify = 1;
      const bool bPlace = !bHasOrigin || nFormatId == TtFormat_Itt || nFormatId == TtFormat_Pac;
      if (Contains(c.textAlign, "left") || Contains(c.textAlign, "start")) {
        justify = 1;
        if (bPlace) hp = 0.0f;
      } else if (Contains(c.textAlign, "center")) {
        justify = 2;
        if (bPlace) hp = -1.0f;
      } else if (Contains(c.textAlign, "right") || Contains(c.textAlign, "end")) {
        justify = 4;
        if (bPlace) hp = -2.0f;
      }
      if (!bHasOrigin) {
        if (Contains(displayAlign, "before")) vp = 0.0f;
        else if (Contains(displayAlign, "center")) vp = -1.0f;
        else if (Contains(displayAlign, "after")) vp = -2.0f;
      }
      pComposer->SetAlignment(justify == 1 ? PFA_LEFT : justify == 4 ? PFA_RIGHT : PFA_CENTER);
      WriteSubtitleToDatabase(nIn, nOut, mode, hp, vp, justify);
    } else {
      // Paragraphs shown together in one region without places of their own stack in it, each on lines of
      // its own, as the region shows them.
      const bool bStacks = bStackedState && !bHasOrigin && !pending.empty() && pending.back().origin.empty() &&
                           pending.back().region == c.region;
      if (!pending.empty() && bPrevExists &&
          (nIn != nPrevIn || (!bStacks && std::fabs(y - (dPrevY + dPrevHeight)) > dLineHeight * 0.5)))
        FlushSubtitles();
      // A caption holds 16 stacked paragraphs; a 17th starts a new row at the same time.
      if (pending.size() >= kMaxPendingParagraphs) FlushSubtitles();
      PendingEntry e;
      e.text = text;
      e.attrs = attrs;
      e.x = x, e.y = y, e.w = w, e.h = h;
      e.region = c.region;
      e.textAlign = c.textAlign;
      e.origin = bHasOrigin ? c.origin : std::string();
      e.displayAlign = displayAlign;
      pending.push_back(std::move(e));
      nPendingMode = mode;
    }
    nPrevIn = nIn;
    nPrevOut = nOut;
    dPrevY = y;
    dPrevHeight = h;
    bPrevExists = true;
  }

  void FlushSubtitles() {
    if (pending.empty()) return;
    double minX = 1e9, maxR = -1e9, minY = 1e9, maxB = -1e9;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (i) pComposer->LineBreak();
      Compose(pending[i].text, pending[i].attrs);
      minX = std::min(minX, pending[i].x);
      maxR = std::max(maxR, pending[i].x + pending[i].w);
      minY = std::min(minY, pending[i].y);
      maxB = std::max(maxB, pending[i].y + pending[i].h);
    }
    const double left = b16x9 ? 20 : 10, right = b16x9 ? 80 : 90;
    const double e = dCellWidth * 0.5;
    const bool bFullWidth = minX < e + left && maxR > right - e;
    float hp;
    const double centre = (minX + maxR) / 2;
    if (centre >= 50 - e && centre <= 50 + e) hp = -1.0f;
    else if (minX < e + left) hp = 0.0f;
    else if (maxR > right - e) hp = -2.0f;
    else hp = static_cast<float>(100 / (right - left) * (minX - left) / 100);
    const double l = dLineHeight * 0.5;
    const bool bFullHeight = minY < l + 10 && maxB > 90 - l;
    float vp;
    if (minY < l + 10) vp = 0.0f;
    else if (maxB > 90 - l) vp = -2.0f;
    else vp = static_cast<float>((minY - 10) * 1.25 / 100);
    int justify = 2;
    if (pending.size() > 1) {
      bool bLeftEqual = true, bRightEqual = true;
      double dLeft = 0, dRight = 0;
      const double x0 = pending[0].x, r0 = pending[0].x + pending[0].w;
      for (const PendingEntry& p : pending) {
        bLeftEqual = bLeftEqual && p.x == x0;
        bRightEqual = bRightEqual && p.x + p.w == r0;
        dLeft = std::max(dLeft, std::fabs(p.x - x0));
        dRight = std::max(dRight, std::fabs(p.x + p.w - r0));
      }
      if (bLeftEqual != bRightEqual && dLeft <= dCellWidth && dRight <= dCellWidth) justify = 2;
      else if (bLeftEqual) justify = bRightEqual ? 2 : 1;
      else if (bRightEqual) justify = 4;
      else justify = 2;
    }
    const PendingEntry& first = pending[0];
    const bool bPlace = first.origin.empty() || nFormatId == TtFormat_Itt || nFormatId == TtFormat_Pac || bFullWidth;
    if (Contains(first.textAlign, "left") || Contains(first.textAlign, "start")) {
      justify = 1;
      if (bPlace) hp = 0.0f;
    } else if (Contains(first.textAlign, "center")) {
      justify = 2;
      if (bPlace) hp = -1.0f;
    } else if (Contains(first.textAlign, "right") || Contains(first.textAlign, "end")) {
      justify = 4;
      if (bPlace) hp = -2.0f;
    }
    if (first.origin.empty() || bFullHeight) {
      if (Contains(first.displayAlign, "before")) vp = 0.0f;
      else if (Contains(first.displayAlign, "center")) vp = -1.0f;
      else if (Contains(first.displayAlign, "after")) vp = -2.0f;
    }
    pComposer->SetAlignment(justify == 1 ? PFA_LEFT : justify == 4 ? PFA_RIGHT : PFA_CENTER);
    WriteSubtitleToDatabase(nPrevIn, nPrevOut, nPendingMode, hp, vp, justify);
    pending.clear();
  }

  void AddRowAt(int64_t frame) {
    CGridRow* row = pDoc->AddRow();
    if (row) row->SetStartTimeText(CTimecode(frame, nMode).GetText());
  }

  // One caption row at `in`; the rows that clear the screen come from the walk of the paragraphs' times.
  void WriteSubtitleToDatabase(int64_t in, std::optional<int64_t>, int mode, float h, float v, int justify) {
    const std::string rtf = pComposer->TakeRtf();
    if (CGridRow* row = pDoc->AddRow()) {
      row->SetText(rtf, 0);
      row->SetStartTimeText(CTimecode(in, nMode).GetText());
      row->SetDisplayMode(static_cast<uint16_t>(mode));
      row->SetHorzPos(h);
      row->SetVertPos(v);
      row->SetJustify(static_cast<int16_t>(justify));
    }
  }

  void EndSubtitles() { FlushSubtitles(); }

  // --- styling --------------------------------------------------------------------------------------------
  void ApplyStyling(const ImportOptions& o, const FormatContext& ctx) {
    ImportedTtStyle& rec = LastImportedTtStyle();
    rec.Reset();
    CHARFORMATW cf;
    pDoc->GetCaptionFont(cf);
    bool bFontChanged = false;
    if (!o.SmpteImportIgnoreFontSize) {
      // Points of the size: a percentage is of the line (a fifteenth of the extent height), a pixel size
      // is that percentage of the line (three quarters of a point per pixel); no size gives 26 points.
      double points = 26;
      if (nFontSizeUnit == TT_UNIT_PIXELS) points = dFontSize * 0.75;
      else if (nFontSizeUnit != TT_UNIT_NOTHING) points = dFontSize / 100 * nExtentH / 15 * 0.75;
      points = std::clamp(points, 1.0, 1638.0);
      const int twips = static_cast<int>(points + 0.5) * 20;  // 26 points: 520 twips
      cf.yHeight = twips;
      cf.dwMask |= CFM_SIZE;
      rec.nFontSize = twips;
      rec.bAnySet = 1;
      bFontChanged = true;
    }
    if (!o.SmpteImportIgnoreFontFamily && !strFontFamily.empty()) {
      std::u16string face = Utf8ToUtf16(strFontFamily);
      const size_t n = std::min<size_t>(face.size(), 31);
      std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), u'\0');
      for (size_t i = 0; i < n; ++i) cf.szFaceName[i] = face[i];
      cf.dwMask |= CFM_FACE;
      rec.strFamily = face.substr(0, n);
      rec.bFamilySet = 1;
      rec.bAnySet = 1;
      bFontChanged = true;
    }
    if (bFontChanged) pDoc->SetCaptionFont(cf);
    DeviceAttribsBlock block;
    pDoc->GetDeviceAttribs(block, kCapDevGenericSubtitles);
    bool bBlockChanged = false;
    if (!o.SmpteImportIgnoreFontColor) {
      block.ForgndColor = crText;
      rec.nTextColor = static_cast<int>(crText);
      rec.bAnySet = 1;
      bBlockChanged = true;
    }
    if (!o.SmpteImportIgnoreBackground) {
      TtColor c;
      if (!strBackground.empty() && ParseTtColor(strBackground, c)) {
        block.BckgndColor = c.cr;
        block.Transparency = c.bHasAlpha ? c.nAlpha : 255;
      } else {
        block.BckgndColor = 0;
        block.Transparency = 0;
      }
      rec.nBackgroundColor = static_cast<int>(block.BckgndColor);
      rec.nBackgroundAlpha = block.Transparency;
      rec.bAnySet = 1;
      bBlockChanged = true;
    }
    if (!o.SmpteImportIgnoreFontOutline) {
      if (!strOutline.empty()) {
        if (bOutlineColorFound) block.BorderColor = crOutline;
        else if (nOutlineUnit != TT_UNIT_NOTHING) block.BorderColor = 0;
        block.ApplyBorder = nOutlineUnit != TT_UNIT_NOTHING && dOutlineThickness > 0;
      } else {
        block.ApplyBorder = false;
      }
      rec.bOutlineSet = 1;
      rec.bOutlineOn = block.ApplyBorder ? 1 : 0;
      rec.nOutlineColor = static_cast<int>(block.BorderColor);
      rec.nOutlineType = block.ApplyBorder ? 2 : -1;
      rec.bAnySet = 1;
      bBlockChanged = true;
    }
    if (bBlockChanged) pDoc->SetDeviceAttribs(block, kCapDevGenericSubtitles);
    if (!o.SmpteImportIgnoreVideoMode) {
      int vm;
      const int w = nExtentW, h = nExtentH;
      if (w == 720 && h >= 480 && h <= 487) vm = 0;
      else if (w == 720 && h == 576) vm = 1;
      else if (w == 1280 && h == 720) vm = 3;
      else if (w == 1920 && h == 1080) vm = 4;
      else if (w == 3840 && h == 2160) vm = 5;
      else vm = w >= 2880 ? 5 : w >= 1600 ? 4 : w >= 1000 ? 3 : 0;
      rec.nVideoMode = vm;
      rec.bAnySet = 1;
      pDoc->SetVideoMode(vm, 0);
    }
    (void)ctx;
  }
};

CSmpteTt::CSmpteTt() : m_p(std::make_unique<Impl>()) {}
CSmpteTt::~CSmpteTt() = default;

void C608DataDecoder::Feed(std::string_view text) {
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
    m_quad[m_nQuad++] = ch;
    if (m_nQuad < 4) continue;
    m_nQuad = 0;
    uint8_t out[3];
    const int n = Base64DecodeQuad(m_quad, out);
    for (int i = 0; i < n; ++i) m_bytes[m_nBytes++] = out[i];
    while (m_nBytes >= 4) {
      m_fn(m_pUser, m_nFrame, m_bytes);
      ++m_nPackets;
      if (m_bFilm && !m_bHold && m_nFrame % 4 == 0) {
        m_bHold = true;
      } else {
        ++m_nFrame;
        m_bHold = false;
      }
      std::memmove(m_bytes, m_bytes + 4, static_cast<size_t>(m_nBytes - 4));
      m_nBytes -= 4;
    }
  }
}

int CSmpteTt::Import(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx,
                     int nFormatId) {
  Impl& m = *m_p;
  m.pDoc = &doc;
  m.pLog = &ctx.Reporter();
  m.pWarnings = std::make_unique<CImportWarnings>(&ctx.Reporter(), "Timed-text file");
  if (nFormatId == TtFormat_Pac) {
    ctx.Reporter().Log("PAC subtitle file: the converter to timed text is not part of this system");
    ctx.Reporter().Message("A PAC subtitle file cannot be read: its converter is not part of this build.",
                           ReportIcon::Error);
    return kErrImportFailed;
  }
  m.nFormatId = (nFormatId == TtFormat_ImscText || nFormatId == TtFormat_ImscSubtitle) ? TtFormat_Ttml : nFormatId;
  m.bSubtitleDevice = !ctx.device.bCaptionDevice;
  m.bNoRaw = options.SmpteImportNoRaw != 0;
  m.b16x9 = nFormatId == TtFormat_Itt ? false : options.SmpteImport16x9 != 0;
  m.nService = options.ImportService;
  m.bOverIndent = options.Correct608OverIndent != 0;
  m.nMode = doc.GetTimeCodeMode();
  m.time.nMode = m.nMode;
  m.time.dRate = RealFrameRateOfIndex(options.ImportFrameRate);
  CHARFORMATW grid;
  doc.GetGridFont(grid);
  m.pComposer = std::make_unique<CCaptionTextComposer>(CHARFORMAT2W(grid), PFA_CENTER);

  // A document within the stream reader's rules is read as a stream: its paragraphs are held as places in
  // the bytes, not as a tree. It is read twice, first only to know it whole: a fault found late must leave
  // the document as it was, as the tree's refusal does. Any other document is read as a tree.
  const std::string_view bytes = source.View();
  bool bStream = bytes.size() <= CXmlTree::kMaxBytes;
  if (bStream) {
    CXmlStream check(bytes);
    CXmlStream::Token token = check.Next();
    bStream = token == CXmlStream::Token::StartTag && Impl::LocalName(check.Name()) == "tt";
    while (bStream && token != CXmlStream::Token::End) {
      token = check.Next();
      bStream = token != CXmlStream::Token::Fault;
    }
  }
  CXmlTree tree;
  if (!bStream) {
    const CXmlTree::LoadStatus status = tree.Load(bytes, &ctx.Reporter(), "Timed text");
    if (status == CXmlTree::LoadStatus::TooLarge) {
      // The import's error names the file and this reason (on standard error in batch mode).
      ctx.strFailureReason = tree.ErrorDescription();
      return kErrImportFailed;
    }
    if (status == CXmlTree::LoadStatus::Damaged) {
      // What follows a fault cannot be told from text: the document is refused, not read up to the fault.
      const size_t at = std::min(tree.ErrorOffset(), bytes.size());
      size_t line = 1, lineStart = 0;
      for (size_t i = 0; i < at; ++i)
        if (bytes[i] == '\n') ++line, lineStart = i + 1;
      ctx.Reporter().Message("The timed-text file is not well-formed XML: " + tree.ErrorDescription() + " at line " +
                                 std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) + ".",
                             ReportIcon::Error);
      return kErrImportFailed;
    }
    m.pTree = &tree;
  }
  const bool bProgress = ctx.Reporter().BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  CXmlStream x(bytes);
  CXmlTree rootTree;
  pugi::xml_node tt;
  if (!bStream) tt = tree.FindFirst("tt");
  else if (x.Next() == CXmlStream::Token::StartTag && rootTree.Load(x.StartTagDocument()) == CXmlTree::LoadStatus::Ok)
    tt = rootTree.Document().first_child();
  if (tt) {
    m.ReadRoot(tt, options, ctx);
    if (!m.bCancelled) {
      if (!bStream) {
        for (pugi::xml_node n = tt.first_child(); n; n = n.next_sibling()) {
          if (XmlIsElement(n, "head")) m.ReadHead(n, options);
          else if (XmlIsElement(n, "body") && !m.nTooDeepHead) m.ReadBody(n);
        }
      } else {
        for (CXmlStream::Token token = x.Next(); token == CXmlStream::Token::StartTag || token == CXmlStream::Token::Text;
             token = x.Next()) {
          if (token == CXmlStream::Token::Text) continue;
          const std::string_view name = Impl::LocalName(x.Name());
          if (name == "head") {
            if (!x.SkipElement()) break;
            CXmlTree& head = *m.heads.emplace_back(std::make_unique<CXmlTree>());
            if (head.Load(x.Raw()) == CXmlTree::LoadStatus::Ok) m.ReadHead(head.Document().first_child(), options);
          } else if (name == "body" && !m.nTooDeepHead) {
            m.ReadBodyStream(x, tt);
          } else if (!x.SkipElement()) {
            break;
          }
        }
      }
      if (m.nTooDeep || m.nTooDeepHead) {
        if (bProgress) ctx.Reporter().EndProgress();
        ctx.Reporter().Message(std::string("The timed-text file nests the ") +
                                   (m.nTooDeep ? "divisions of its body " : "elements of its head ") +
                                   std::to_string(m.nTooDeep ? m.nTooDeep : m.nTooDeepHead) + " levels deep; at most " +
                                   std::to_string(Impl::kMaxBodyDepth) + " levels are read.",
                               ReportIcon::Error);
        return kErrImportFailed;
      }
      if (m.bParagraphs && !m.b608Data) m.EndSubtitles();
    }
  }
  if (bProgress) {
    ctx.Reporter().StepProgress(static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)));
    ctx.Reporter().EndProgress();
  }
  m.pWarnings->Finish();
  if (m.bCancelled) return 0;
  if (!ctx.Reporter().IsBatchMode() && m.nConversionTarget >= 0 && m.nConversionTarget != m.nMode)
    doc.ConvertTimeCodes(m.nConversionTarget + 10 * m.nMode, 0, "00:00:00:00");
  if (m.nFormatId == TtFormat_Ttml) m.ApplyStyling(options, ctx);
  return 0;
}

std::vector<CSmpteTt::ParagraphTimes> CSmpteTt::ListParagraphTimes(std::string_view bytes, int nFrameRateIndex,
                                                                    int nMode, double* pRate) {
  std::vector<ParagraphTimes> times;
  CQuilloDoc doc;
  doc.SetTimeCodeMode(nMode);
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ImportOptions options;
  options.ImportFrameRate = nFrameRateIndex;
  CSmpteTt reader;
  Impl& m = *reader.m_p;
  m.pDoc = &doc;
  m.pTimes = &times;
  m.nMode = nMode;
  m.time.nMode = nMode;
  m.time.dRate = RealFrameRateOfIndex(nFrameRateIndex);
  CHARFORMATW grid;
  doc.GetGridFont(grid);
  m.pComposer = std::make_unique<CCaptionTextComposer>(CHARFORMAT2W(grid), PFA_CENTER);
  CXmlTree tree;
  if (tree.Load(bytes) == CXmlTree::LoadStatus::TooLarge) return times;
  m.pTree = &tree;
  if (const pugi::xml_node tt = tree.FindFirst("tt")) {
    m.ReadRoot(tt, options, ctx);
    for (pugi::xml_node n = tt.first_child(); n; n = n.next_sibling())
      if (XmlIsElement(n, "body")) m.ReadBody(n);
  }
  if (pRate) *pRate = m.time.dRate;
  return times;
}
