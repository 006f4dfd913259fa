// Media Player webcast exports (formats 29, 30 and 84): a SAMI caption file, and for 29 and 30 the page or
// playlist that plays the video with it (and the book format's transcript), written into a zip package or
// the export folder. Text from the options and the captions is escaped for where it lands.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "devices/capdev/CapDevCharTable.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/RtfReader.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/SamiFile.h"
#include "formats/timedtext/WebPackage.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "formats/common/TimedRows.h"

namespace {

// Turns caption rows into a SAMI document and, depending on format and options, a player page and
// a transcript, each built as a string in memory. SaveMediaPlayer drives the work: the page
// functions fill in names and sizes, SamiHead writes the styles, then FormatSamiLine renders the
// rows and CSamiCaptionWriter wraps them in timed blocks. Book page, SAMI blocks and transcript
// depend on each other: a script in the page reads the SpanID of a block and highlights the
// transcript span with that number. The finished strings go to the package, or for format 84
// straight to the sink.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Tries a fixed buffer first. vsnprintf returns the full length without the terminator, so up to
// 1023 characters are taken from the buffer, and longer text is printed again into a string of the
// right size. va_start is called anew because the first pass used up the argument list. A
// formatting error gives an empty string.
std::string Fmt(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, format);
  std::vsnprintf(out.data(), out.size(), format, ap);
  va_end(ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

COLORREF ColourOf(const CHARFORMAT2W& cf) {
  if (cf.dwEffects & CFE_AUTOCOLOR) return 0;
  return cf.crTextColor & 0xFFFFFF;
}

std::string FontColourText(COLORREF c) {
  return Fmt("<font color=\"#%02x%02x%02x\">", RichTextRed(c), RichTextGreen(c), RichTextBlue(c));
}

}  // namespace

// Renders one row by comparing each character's attributes with those of the character before it
// and writing only the changes. When carriage returns are written as breaks, a row without text
// comes back as exactly one non-breaking space entity. PopOnRow and RollUpRow compare with that
// same string to recognise a blank row, so it cannot be changed in one place alone. The transcript
// asks for carriage returns as blanks and can get an empty string.
std::string FormatSamiLine(const CRichTextContent& text, COLORREF defaultColour, bool bLeadingBreak, bool bCrAsSpace,
                           bool bNoColour) {
  std::string out = bLeadingBreak ? "<br>" : "";
  bool bold = false, italic = false, underline = false;
  COLORREF colour = 0;
  bool fontOpen = false;  // a font element is open (also one of the default colour after a return to black)
  for (size_t i = 0; i < text.text.size(); ++i) {
    const char16_t ch = text.text[i];
    if (ch == 0) continue;
    if (ch == u'\r') {
      out += bCrAsSpace ? " " : "<br>";
      continue;
    }
    const CHARFORMAT2W& cf = text.FormatAt(i);
    const bool b = (cf.dwEffects & CFE_BOLD) != 0, it = (cf.dwEffects & CFE_ITALIC) != 0,
               u = (cf.dwEffects & CFE_UNDERLINE) != 0;
    if (b != bold) out += b ? "&nbsp<b>" : "</b>";
    if (it != italic) out += it ? "&nbsp<i>" : "</i>&nbsp";
    if (u != underline) out += u ? "&nbsp<u>" : "</u>";
    const COLORREF c = ColourOf(cf);
    // At most one font element is open at a time, and text that starts black has none. Once one is
    // open, a return to black closes it and opens another in the default colour: black, red, black
    // with a white default gives no element, then one in ff0000, then one in ffffff.
    if (!bNoColour && c != colour) {
      if (!fontOpen)
        out += "&nbsp" + FontColourText(c);
      else
        out += "</font>&nbsp" + FontColourText(c == 0 ? defaultColour : c);
      fontOpen = true;
    }
    bold = b;
    italic = it;
    underline = u;
    colour = c;
    const uint8_t byte = CapDevUnicodeToAnsi(ch);
    switch (byte) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(static_cast<char>(byte));
    }
  }
  if (bold) out += "</b>";
  if (italic) out += "</i>";
  if (underline) out += "</u>";
  if (fontOpen) out += "</font>";
  if (!bCrAsSpace && out.empty()) out = "&nbsp;";
  return out;
}

namespace {

enum : int { kIdMediaPlayer = 29, kIdBook = 30, kIdPbsCove = 84 };

// A row's caption text as the rich-text model holds it (empty without text).
CRichTextContent RowContent(const CQuilloDoc& doc, int row) {
  CRichTextContent content;
  std::string rtf;
  if (doc.GetRowText(row, rtf) && !rtf.empty()) CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
  return content;
}

struct PlayerNames {
  std::string video;  // V: the video's bare name, escaped later for each place
  std::string sami;   // M
  std::string dat;    // D
};

void WriteTitleLine(std::string& out, const WebCastOptions& w) {
  if (w.TitleEnable && !w.Title.empty()) out += "<title>" + HtmlEscape(Utf8ToAnsiBytes(w.Title)) + "</title>\n";
}

std::string ParamLine(const char* name, const std::string& value) {
  // The names are padded so that the values line up.
  std::string line = std::string("\t\t\t<param name=\"") + name + "\"";
  while (line.size() < 38) line.push_back(' ');
  // Three tabs, 13 fixed characters, the name and its closing quote make up the width: "Filename"
  // comes to 25 and gets 13 blanks, "ShowPositionControls" to 37 and gets one. A name of more than
  // 20 characters would leave no blank before the value. The value must arrive already escaped.
  return line + "value=\"" + value + "\">\n";
}

std::string Asx(const PlayerNames& n) {
  std::string out = "<asx version = \"3.0\">\n<Entry>\n";
  out += "<Ref href = \"" + HtmlEscape(n.video) + "?sami=" + HtmlEscape(n.sami) + "\" />\n";
  out += "</Entry>\n</asx>\n";
  return out;
}

std::string MediaPlayer6Page(const WebCastOptions& w, const PlayerNames& n, int W, int H) {
  std::string out = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n\n<html>\n";
  WriteTitleLine(out, w);
  out += "<body style=\"background:white;\">\n<DL>\n\n";
  out += "<!-- START: THIS SECTION CONTAINS THE EMBEDDED MEDIA PLAYER OBJECT -->\n";
  out += "\t\t<object\tclassid=\"CLSID:22D6F312-B0F6-11D0-94AB-0080C74C7E95\"\n";
  out += "\t\t\tid=\"WMP1\"\n";
  out += Fmt("\t\t\tStyle=\"width:%d; height:%d; margin:%d; border:%d inset white;\">\n", W, H, w.LeftMarg, w.BorderSize);
  out += ParamLine("Filename", HtmlEscape(n.video));
  out += ParamLine("SAMIFilename", HtmlEscape(n.sami));
  out += ParamLine("ShowCaptioning", "1");
  out += ParamLine("AutoStart", "1");
  out += ParamLine("AutoRewind", "1");
  out += ParamLine("ShowDisplay", "0");
  out += ParamLine("EnableContextMenu", "1");
  out += ParamLine("ShowPositionControls", "0");
  out += ParamLine("ShowStatusBar", "1");
  out += ParamLine("autoSize", std::to_string(w.VideoAutoSize));
  out += ParamLine("displaySize", "0");
  out += "\t\t</object>\n\n</DL>\n</Body>\n</html>\n";
  return out;
}

// Ids tie this page together: the script addresses the object as Player1, sends the captions to
// the CapText element and takes the style from the CCStyle list. Renaming one of them means
// renaming its uses in the other strings.
std::string MediaPlayer7Page(const WebCastOptions& w, const PlayerNames& n, int W, int H, int Hc) {
  std::string out = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n\n<HTML>\n<HEAD>\n";
  WriteTitleLine(out, w);
  out += "<SCRIPT language = \"JavaScript\" for = \"window\" event = \"onload\">\n<!--\n";
  out += "\tPlayer1.closedCaption.captioningID = \"CapText\";\n";
  // Here the name sits inside a script string, so it is escaped for JavaScript and not for HTML as
  // in the param lines.
  out += "\tPlayer1.closedCaption.SAMIFileName = \"" + JsStringEscape(n.sami) + "\";\n";
  out += "\tPlayer1.closedCaption.SAMILang = \"English Captions\";\n";
  out += "\tPlayer1.closedCaption.SAMIStyle = CCStyle.value;\n";
  out += "\tPlayer1.URL = \"" + JsStringEscape(n.video) + "\";\n-->\n";
  out += "</SCRIPT>\n</HEAD>\n\n";
  out += "<body style=\"background:white;\">\n<center>\n";
  out += "<OBJECT classid = clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6\n";
  out += Fmt("\theight = %d id = Player1 width = %d>\n", H + Hc, W);
  out += "<param name = \"AutoStart\" value = \"true\">\n";
  out += "</OBJECT><BR>\n\n";
  out += Fmt("<DIV style = \"width:%d;height:%d; background-color:black\"; id = CapText></DIV>\n", W, Hc);
  out += "<SELECT id = \"CaptionsStyle\" language = \"JScript\" name = \"CCStyle\" onchange = "
         "\"Player1.closedCaption.SAMIStyle = CCStyle.value\">\n";
  // The two option values are the style names that SamiHead writes into the caption file when
  // WMPType2 is 1, so both places must change together.
  out += "\t<OPTION selected value = SmallTxt>Small Text\n";
  out += "\t<OPTION value = BigTxt>Big Text\n";
  out += "</SELECT>\n</BODY>\n</HTML>\n";
  return out;
}

// Lays out the player with a frame for the transcript and adds a script that follows the captions.
// The script relies on names spelled out in several strings: its event handlers are bound to the
// object id AMovie, and LastSpan is built from the frame id SAMIDoc and a span id of the
// transcript.
std::string BookPage(const WebCastOptions& w, const PlayerNames& n, int W, int H, int Wc) {
  const int Mg = w.LeftMarg, B = w.BorderSize;
  std::string out = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n\n<html>\n";
  WriteTitleLine(out, w);
  out += "<body style=\"background:white;\">\n<DL>\n\n<DD>\n\n";
  out += "\t<!-- Postion and diemension of the whole area -->\n";
  out += Fmt("\t<table\tID=DisplayTable style=\"margin-top:%d; width:%d; height:%d; background:silver; border:%d "
             "outset silver;\">\n\n",
             Mg, Wc, H, B);
  out += "\t<tr>\n";
  out += Fmt("\t<td\tsummary=\"R1C1: Embedded Windows Media Player\" style=\"background:silver; width:%d; "
             "height:%d;\">\n\n",
             Wc, H);
  out += "\t\t<object\ttitle=\"Windows Media Player\"\n";
  out += "\t\t\tclassid=\"CLSID:22D6F312-B0F6-11D0-94AB-0080C74C7E95\"\n";
  out += "\t\t\tid=\"AMovie\"\n";
  out += Fmt("\t\t\tStyle=\"margin:0; width:%d; height:%d; border:%d inset white;\">\n", W, H, B);
  out += ParamLine("Filename", HtmlEscape(n.video));
  out += ParamLine("SAMIFilename", HtmlEscape(n.sami));
  out += ParamLine("SAMIStyle", "Black Print");
  out += ParamLine("AutoStart", "1");
  out += ParamLine("AutoRewind", "1");
  out += ParamLine("ShowDisplay", "0");
  out += ParamLine("ShowPositionControls", "0");
  out += ParamLine("ShowStatusBar", "1");
  out += ParamLine("autoSize", std::to_string(w.VideoAutoSize));
  out += ParamLine("displaySize", "0");
  out += "\t\t</object>\n\n";
  out += "\t<td summary=\"IFRAME WITH CONTENT DOCUMENT\" colspan=2 style=\"width:0;\">\n\n";
  out += "\t\t<iframe\ttitle=\"SAMI Document View\"\n";
  out += "\t\t\tid=\"SAMIDoc\"\n";
  out += "\t\t\tsrc=\"" + HtmlEscape(n.dat) + "\"\n";
  out += Fmt("\t\t\tstyle=\"margin-left:0; width:%d; height:%d; border:%d inset silver;\">\n", Wc, H, B);
  out += "\t\t</iframe>\n\n";
  out += Fmt("\t<td style=\"width:%d;\">\n", Wc);
  out += "\t</table>\n\n\n</DD>\n</DL>\n</Body>\n\n";
  out += "<!-- START: THIS SECTION CONTAINS THE BOOK SCRIPTING. -->\n\n";
  out += "<script language=\"VBS\">\n\n";
  out += "'SET INITIAL VALUES\n";
  out += "\tPublic LastSpan, DeltaFontSize, DeltaPlayRate, DeltaFontFamily\n";
  out += "\tLastSpan = \"document.frames.SAMIDoc.document.all.S0\"\n";
  out += "\tDeltaFontSize = 0\n";
  out += "\tDeltaFontFamily = 0\n\n";
  out += "'PARSE SpanID FROM SAMI STRING TO SET TEXT HIGHLIGHTING\n\n";
  out += "\tSUB AMovie_ScriptCommand(SAMIType, CCHTML)\t'MP POST EVENT WITH EACH SAMI SYNC TAG\n";
  out += "\t\tDIM SpanIDStr, SpanIDLoc\n";
  // InStr gives 0 when the text is absent, so the sum is then exactly 7 and the test for more than
  // 7 fails. In the block end that BlockClose writes for time 1500, SpanID begins at position 6,
  // which gives 13, the position of the first digit; the part up to the semicolon is 1500.
  out += "\t\tSpanIDLoc= InStr(CCHTML,\"SpanID:\") + 7\n\n";
  out += "\t\tIf SpanIDLoc > 7 then     'If SpanID= is found then...\n\n";
  out += "\t\t\t'PARSE SpanID and SCROLL\n";
  out += "\t\t\tSpanIDStr = trim(mid(CCHTML, SpanIDLoc, instr(SpanIDLoc, CCHTML, \";\") - SpanIDLoc))\n";
  out += "\t\t\twindow.execScript LastSpan + \".scrollIntoView(True)\", \"VBS\"\n";
  out += "\t\t\t'ERASE OLD AND HIGHLIGHT NEW SPAN\n";
  out += "\t\t\twindow.execScript LastSpan + \".classname = ''\", \"VBS\"\t\t'ERASE\n";
  out += "\t\t\tLastSpan = \"document.frames.SAMIDoc.document.all.S\" + SpanIDStr\t'SET LastSpan value\n";
  out += "\t\t\twindow.execScript LastSpan + \".classname = 'HighLight'\", \"VBS\"\t'HIGHLIGHT\n";
  out += "\t\tEnd if\n";
  out += "\tEnd Sub\n\n";
  out += "'CLEAN UP HIGHLIGHTING WHEN PARSER IS STOPPED\n\n";
  out += "\tSub AMovie_PlayStateChange(OldState, NewState)\n";
  out += "\t\t'CLEANUP OLD HIGHLIGHTING WHEN MEDIA PLAYER STOPS or PAUSES\n";
  // State 0 clears the highlight, scrolls the transcript back to S0 and sets the player to
  // position 0, so a new run starts from the top.
  out += "\t\tIf NewState = 0 then\t'Stopped\n";
  out += "\t\t\twindow.execScript LastSpan + \".classname = ''\", \"VBS\"\n";
  out += "\t\t\tLastSpan = \"document.frames.SAMIDoc.document.all.S0\"\n";
  out += "\t\t\twindow.execScript LastSpan + \".scrollIntoView(True)\", \"VBS\"\n";
  out += "\t\t\tAMovie.CurrentPosition=0\n";
  out += "\t\tEnd if\n";
  out += "\tEnd Sub\n\n";
  out += "</script>\n</html>\n";
  return out;
}

// Writes everything up to the opened body, which SaveMediaPlayer closes after the last caption.
// Format 84 gets neither a title nor style rules, just an empty style element.
std::string SamiHead(int id, const ExportOptions& options) {
  const WebCastOptions& w = options.WebCast;
  std::string out = "<SAMI>\n<Head>\n";
  if (id != kIdPbsCove) WriteTitleLine(out, w);
  out += "\t<STYLE TYPE=\"text/css\">\n";
  if (id != kIdPbsCove) {
    const CHARFORMATW& f = w.CaptionFont;
    // yHeight is in twips, 20 to the point, so 480 gives 24pt, and the big style below then uses
    // 26pt.
    const int size = (f.yHeight & 0xFFFF) / 20;
    // The face name is written into a style sheet: characters that would end it are left out.
    std::string face;
    for (char c : Utf8ToAnsiBytes(Utf16ToUtf8(f.FaceName())))
      if (c != ';' && c != '{' && c != '}' && c != '<' && c != '>' && c != '"') face.push_back(c);
    const COLORREF c = f.crTextColor;
    const unsigned r = RichTextRed(c), g = RichTextGreen(c), b = RichTextBlue(c);
    out += "\t\t<!--\n\n";
    out += Fmt("\t\tP {\tmargin-left:  %dpt;\n", 1);
    out += Fmt("\t\t\tmargin-right: %dpt;\n", 1);
    out += Fmt("\t\t\tmargin-bottom: %dpt;\n", 2);
    out += Fmt("\t\t\tmargin-top: %dpt;\n", 2);
    out += "\t\t\ttext-align: center;\n";
    out += Fmt("\t\t\tfont-size: %dpt;\n", size);
    out += "\t\t\tfont-family: " + face + ";\n";
    out += Fmt("\t\t\tfont-weight: %s;\n", (f.dwEffects & CFE_BOLD) ? "bold" : "normal");
    out += Fmt("\t\t\tfont-style: %s;\n", (f.dwEffects & CFE_ITALIC) ? "italic" : "normal");
    out += Fmt("\t\t\tcolor: #%02x%02x%02x; }\n\n", r, g, b);
    if (w.WMPType2 == 1) {
      out += "\t\t#Small {Name:SmallTxt; font-family:" + face + ";";
      out += Fmt("font-weight:normal;font-size:%dpt;", size);
      out += Fmt("color:#%02x%02x%02x;}\n", r, g, b);
      out += "\t\t#Big {Name:BigTxt; font-family:" + face + ";";
      out += Fmt("font-weight:bold;font-size:%dpt;", size + 2);
      out += Fmt("color:#%02x%02x%02x;}\n\n", r, g, b);
      out += "\t\t#Source {background-color: silver; color: black; font-size: 11pt; font-family: sans-serif; "
             "font-weight: normal;}\n\n";
    }
    // The paragraphs that OpenSync writes name the class ENCC, so this rule has to keep that name.
    out += "\t\t.ENCC {Name:English; lang: en-US; SAMI_Type: CC;}\n\n";
    out += "\t\t-->\n\n";
  }
  out += "\t</Style>\n\n</Head>\n\n<BODY>\n\n";
  return out;
}

// HighLight is the class that the script of BookPage sets on the current span. This head leaves
// two Div elements open, and SaveMediaPlayer closes them together with the body.
const char* kTranscriptHead =
    "<HTML>\n\n<Head>\n\t<STYLE TYPE=\"text/css\">\n\t\t<!--\n"
    "\t\t.HighLight {background:highlight; color:highlighttext;}\n"
    "\t\t.SID       {color:slateblue; font-weight:bold; font-size:100%;}\n"
    "\t\t-->\n\n\t</Style>\n\n</Head>\n\n<BODY>\n<Div Class=Times ID=ApplyFontFamily>\n"
    "<Div Class=StdPrint ID=ApplyFontSize>\n\n";

// The captions of the current program as SAMI syncs (and transcript spans for the book format).
class CSamiCaptionWriter {
public:
  CSamiCaptionWriter(int id, std::string& sami, std::string& dat) : m_id(id), m_sami(sami), m_dat(dat) {}

  // Ends a timed block: first the alignment span, if one is open, then what the format needs. The
  // book format writes the time as a SpanID for the page's script, format 84 closes the paragraph
  // and the sync, and format 29 adds just a line end. m_bBlockOpen is left alone here, so a caller
  // that ends a roll-up block has to clear it.
  void BlockClose(long time) {
    if (m_bSpanOpen) m_sami += "</SPAN>";
    m_bSpanOpen = false;
    if (m_id == kIdBook)
      m_sami += Fmt("<br><SpanID:%ld;>\n", time);
    else if (m_id == kIdPbsCove)
      m_sami += "</p></sync>\n";
    else
      m_sami += "\n";
  }
  // Left is tested first, so a row at the left position with right justification is aligned left.
  // A row that is neither left nor right gets no span. The flag tells the next BlockClose to write
  // the closing tag.
  void AlignmentSpan(float h, int16_t j) {
    if (h == kPosTopLeft || j == kJustifyLeft) {
      m_sami += "<SPAN Style=\"text-align:left;\">";
      m_bSpanOpen = true;
    } else if (h == kPosBottomRight || j == kJustifyRight) {
      m_sami += "<SPAN Style=\"text-align:right;\">";
      m_bSpanOpen = true;
    }
  }
  void OpenSync(long time) { m_sami += Fmt("<Sync Start=%ld><P Class=ENCC>", time); }

  // Writes one row of a caption whose rows share a time. The first row opens the sync and the last
  // one closes it, so the rows must come in order from first to last. A roll-up block still open
  // from an earlier caption is closed before that, with its own time.
  void PopOnRow(const std::string& S, bool first, bool last, long T, float h, int16_t j) {
    if (!first) m_sami += "<br>";
    if (m_bBlockOpen) {
      BlockClose(m_nBlockTime);
      m_bBlockOpen = false;
    }
    if (first) {
      OpenSync(T);
      if (S != "&nbsp;") AlignmentSpan(h, j);
    }
    m_sami += S;
    if (last) BlockClose(T);
  }

  // Joins successive roll-up rows into one sync that keeps the time of its first row. With a limit
  // of 3, the first row opens the block, the second and third follow after a break, and the third
  // closes it; the next row opens a new one. In the book format each row closes its block at once,
  // so the page's script gets a SpanID for it.
  void RollUpRow(const std::string& S, long T, float h, int16_t j, int limit) {
    // A blank row ends the open block and gets a sync of its own, so that the text before it is
    // cleared at that time.
    if (S == "&nbsp;") {
      if (m_bBlockOpen) BlockClose(m_nBlockTime);
      OpenSync(T);
      m_sami += S;
      BlockClose(m_nBlockTime);
      m_bBlockOpen = false;
      return;
    }
    if (!m_bBlockOpen) {
      OpenSync(T);
      m_nBlockTime = T;
      m_nBlockLines = 0;
      AlignmentSpan(h, j);
      m_bBlockOpen = true;
    } else {
      m_sami += "<br>";
    }
    m_sami += S;
    if (++m_nBlockLines >= limit || m_id == kIdBook) {
      BlockClose(m_nBlockTime);
      m_bBlockOpen = false;
    }
  }

private:
  int m_id;
  std::string& m_sami;
  std::string& m_dat;
  bool m_bSpanOpen = false;
  bool m_bBlockOpen = false;
  // Start of the current roll-up block in milliseconds, kept because the block is often closed by
  // a later row with another time.
  long m_nBlockTime = 0;
  int m_nBlockLines = 0;
};

}  // namespace

// Works in stages: start the package and add the video, build the texts in memory, then write the
// files one by one. Format 84 has no package and produces a single text for the sink.
int SaveMediaPlayer(const CQuilloDoc& doc, int id, const ExportOptions& options, CByteSink& sink,
                    const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const bool batch = reporter.IsBatchMode();
  const WebCastOptions& w = options.WebCast;
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.ExportFrameRate);
  CTimecode offset(0, mode);
  if (!w.FirstSubtitleOffset.empty()) offset = CTimecode(w.FirstSubtitleOffset, mode);
  const bool smiOnly = options.WmpSmiOnly != 0;
  const bool zip = options.EnaDvdDir == 0 && id != kIdPbsCove;
  const int count = doc.GetRowCount();

  auto failed = [&](int error) {
    if (!batch)
      reporter.Message(reporter.StringText(error) + "\n\n" + options.ExportFile, ReportIcon::Error);
    return error;
  };

  std::string prefix = BareFileName(w.FilePrefix);
  if (prefix.empty()) prefix = "BwkMediaPlayer";
  CWebPackageOutput out;
  // A file of the folder's package that could not be written: its path and the system's reason, and 201.
  auto writeFailed = [&](int error) {
    reporter.Message(reporter.StringText(error) + "\n\n" + out.WriteError(), ReportIcon::Error);
    return kErrFormatOutputFile;
  };
  // A package of files in a folder is no zip file: its failure to start says that the output was not made.
  if (id != kIdPbsCove && !out.Begin(doc, options, ctx, zip))
    return out.WriteError().empty() ? failed(kErrSamiZipOpen)
                                    : writeFailed(zip ? kErrSamiZipOpen : kErrFormatOutputFile);

  PlayerNames names;
  names.video = Utf8ToAnsiBytes(BareFileName(w.VideoFilename));
  names.sami = Utf8ToAnsiBytes(prefix + ".smi");
  names.dat = Utf8ToAnsiBytes(prefix + ".dat");
  if (id != kIdPbsCove && !w.VideoFilename.empty()) {
    // Folder mode copies the video unless batch mode or SAMI-only: the page names it either way.
    if ((zip || (!batch && !smiOnly)) && !out.IncludeMedia(w.VideoFilename)) {
      reporter.Log("The video file " + w.VideoFilename + " could not be included.");
      return failed(kErrExportFailed);
    }
  }

  const int W = w.nVideoRight - w.nVideoLeft, H = w.nVideoBottom - w.nVideoTop;
  const int Hc = w.CaptionAreaHeight > 0 ? w.CaptionAreaHeight : 70;
  const int Wc = w.CaptionAreaWidth > 0 ? w.CaptionAreaWidth : 320;
  const bool player = id != kIdPbsCove && !smiOnly;
  std::string page;
  if (player) {
    if (!w.WMPTypeHTML)
      page = Asx(names);
    else if (id == kIdBook)
      page = BookPage(w, names, W, H, Wc);
    else if (w.WMPType2 != 0)
      page = MediaPlayer7Page(w, names, W, H, Hc);
    else
      page = MediaPlayer6Page(w, names, W, H);
  }

  std::string sami = SamiHead(id, options);
  std::string dat = id == kIdBook ? kTranscriptHead : "";
  const int limit = w.MaxRollUpLines >= 1 && w.MaxRollUpLines <= 10 ? w.MaxRollUpLines : 4;
  const COLORREF defaultColour = w.CaptionFont.crTextColor & 0xFFFFFF;
  CSamiCaptionWriter captions(id, sami, dat);
  reporter.BeginProgress(1, count, 191);
  bool haveFirst = false;
  CTimecode firstStart(0, mode);
  for (int i = 1; i <= count; ++i) {
    reporter.StepProgress(i);
    // The answer is taken before the caption is written but acted on after it, so an abort does
    // not cut a caption in half.
    const bool abort = EscapeStopsAfterRow(reporter, doc, std::max(i, doc.GetCaptionLastRow(i)), "Abort Webcast file generation ?");
    CTimecode start(0, mode);
    if (!doc.GetStartTime(i, start)) {
      if (abort) break;
      continue;
    }
    const int last = std::max(i, doc.GetCaptionLastRow(i));
    if (!haveFirst) {
      haveFirst = true;
      firstStart = start;
      if (start.GetFrames() != 0) {
        sami += id == kIdPbsCove ? "<Sync Start=0><P Class=ENCC></p></sync>\n" : "<Sync Start=0><P Class=ENCC>\n";
        if (id == kIdBook) dat += "\t<Span ID=S0>\n";
      }
    }
    float h = kPosCentre;
    int16_t j = kJustifyCentre;
    uint16_t display = kDisplayPopOn;
    doc.GetHorzPos(i, h);
    doc.GetJustify(i, j);
    doc.GetDisplayMode(i, display);
    const bool rollUp = display >= kDisplayRollUp2 && display <= kDisplayBlockRollUp;
    // Times count from the first caption, then the offset is added: with a first start of
    // 01:00:00:00 and no offset, a start of 01:01:00:00 becomes one minute. Adding 0.5 before the
    // cast below rounds to the nearest millisecond, 1001.6 to 1002.
    CTimecode t = start - firstStart;
    t += offset;
    const long T = static_cast<long>(t.ToMilliseconds(rate) + 0.5);
    for (int r = i; r <= last; ++r) {
      const CRichTextContent content = RowContent(doc, r);
      // The book format renders each row twice: for the transcript with carriage returns as blanks
      // and the row break in front, and for the SAMI text without a row break, since the caption
      // writer adds that itself. The span id is the T that is also handed to the caption writer
      // for its SpanID, which is how the script finds the text.
      if (id == kIdBook) {
        if (r == i) dat += Fmt("\t<Span ID=S%ld>", T);
        dat += FormatSamiLine(content, defaultColour, r != i, true, false);
        if (r == last) dat += "</Span>\n";
      }
      const std::string S = FormatSamiLine(content, defaultColour, false, false, false);
      if (rollUp)
        captions.RollUpRow(S, T, h, j, limit);
      else
        captions.PopOnRow(S, r == i, r == last, T, h, j);
    }
    i = last;
    if (abort) break;
  }
  reporter.EndProgress();
  sami += "\n\n</Body>\n</SAMI>\n";
  if (id == kIdBook) dat += "\n\n</Div></Div>\n</Body>\n</HTML>\n";

  // The package was not begun for this format, so it must return before the calls that use it.
  if (id == kIdPbsCove) {
    sink.Write(ToCrLf(sami));
    return 0;
  }
  int error = 0;
  // After the first failure the remaining files are skipped, and the error of the file that failed
  // is the one kept.
  if (player && !out.WriteFile(prefix + (w.WMPTypeHTML ? ".html" : ".asx"), ToCrLf(page))) error = kErrSamiPlayerOpen;
  if (!error && !out.WriteFile(prefix + ".smi", ToCrLf(sami))) error = kErrSamiSmiOpen;
  if (!error && id == kIdBook && !out.WriteFile(prefix + ".dat", ToCrLf(dat))) error = kErrSamiDatOpen;
  // The package is complete when the export returns: its archives are written, its files gone (folder mode:
  // every file in place, or, when one could not be written, none and the old ones kept).
  if (!out.Finish(error != 0, reporter) && !error) error = kErrExportFailed;
  if (error && !out.WriteError().empty()) return writeFailed(error);
  if (error) return failed(error);
  // Every file was written by the package: the export leaves nothing for the output path itself.
  return kFormatNoOutput;
}
