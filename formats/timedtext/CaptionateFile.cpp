// Captionate XML export (see CaptionateFile.h).
#include "formats/timedtext/CaptionateFile.h"

#include <algorithm>

#include "document/CQuilloDoc.h"
#include "document/RichTextHelpers.h"
#include "document/RtfReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "formats/common/TimedRows.h"

// Exports the document's captions as an XML document in which the text of a caption is HTML,
// itself escaped as XML text. SaveCaptionateXml walks the rows, joins those of one caption and
// passes them through FormatCaptionateLine for the tags. The result then goes through XmlEscape,
// the UTF-8 conversion and UnitsToBytes, in that order. Output gathers in one string that is
// handed to the sink in portions, between a fixed header and the closing tags.
void FormatCaptionateLine(const CRichTextContent& text, std::u16string& out, bool bLeadingBreak) {
  if (bLeadingBreak) out += u"<br>";
  bool b = false, i = false, u = false;
  for (size_t k = 0; k < text.text.size(); ++k) {
    const char16_t ch = text.text[k];
    if (ch == 0) continue;
    if (ch == u'\r') {
      out += u"<br>";
      continue;
    }
    const CHARFORMAT2W& cf = text.FormatAt(k);
    const bool nb = (cf.dwEffects & CFE_BOLD) != 0, ni = (cf.dwEffects & CFE_ITALIC) != 0,
               nu = (cf.dwEffects & CFE_UNDERLINE) != 0;
    // A tag is written where an attribute changes, not per character: two bold letters and a plain
    // one give one opening and one closing tag.
    if (nb != b) out += nb ? u"<B>" : u"</B>";
    if (ni != i) out += ni ? u"<I>" : u"</I>";
    if (nu != u) out += nu ? u"<U>" : u"</U>";
    b = nb;
    i = ni;
    u = nu;
    out.push_back(ch);
  }
  // The state starts as off in each call, so tags still open are closed here and no formatting
  // runs on into the next row.
  if (b) out += u"</B>";
  if (i) out += u"</I>";
  if (u) out += u"</U>";
}

namespace {

// & first, so the ampersands of the entities added after it stay as they are.
std::u16string XmlEscape(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size() + s.size() / 4);
  // One pass over the input, so the text of an entity just added is not escaped again.
  for (char16_t c : s) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'\'': out += u"&apos;"; break;
      case u'"': out += u"&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Keeps the low byte of each unit, so the input must already hold one byte per unit; a unit of
// 0x20AC would come out as 0xAC.
std::string UnitsToBytes(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  for (char16_t c : units) out.push_back(static_cast<char>(c & 0xFF));
  return out;
}

// Ends inside the open captions element, which SaveCaptionateXml closes after its loop.
const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<captionate>\n<timeformat>hh:mm:ss:ff/30</timeformat>\n"
    "<namesareprefixed>namesareprefixed</namesareprefixed>\n"
    "<captioninfo>\n<trackinfo>\n<track>\n<displayname>Default</displayname>\n<type></type>\n"
    "<languagecode></languagecode>\n<targetwpm>140</targetwpm>\n<stringdata></stringdata>\n</track>\n"
    "</trackinfo>\n<speakerinfo>\n</speakerinfo>\n</captioninfo>\n<captions>\n";

int SaveCaptionateXml(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const int count = doc.GetRowCount();
  reporter.BeginProgress(1, count, 188);
  constexpr size_t kFlushBytes = size_t(64) << 10;
  std::string out = kHeader;
  for (int i = 1; i <= count; ++i) {
    reporter.StepProgress(i);
    // The answer is kept until the end of the pass, so the current caption is still written whole
    // and the closing tags follow.
    const bool abort = EscapeStopsAfterRow(reporter, doc, i, "Abort Flash XML file export ?");
    std::string rtf;
    const bool hasText = doc.GetRowText(i, rtf) && !rtf.empty() && !doc.IsRichTextEmpty(rtf);
    CTimecode start;
    const bool timed = doc.GetStartTime(i, start);
    // The max keeps last from falling below i, so the loop moves forward whatever the caption's
    // last row is. A row without a start time stands alone.
    const int last = timed ? std::max(i, doc.GetCaptionLastRow(i)) : i;
    out += "<caption";
    if (timed) out += " time=\"" + start.GetText() + "\"";
    out += ">\n<speaker>-1</speaker>\n<tracks>\n<track0>";
    if (hasText) {
      float h = kPosCentre;
      doc.GetHorzPos(i, h);
      // Exact comparison with the named positions; any other value, such as a free position, is
      // written as centred.
      const char* align = h == kPosTopLeft ? " ALIGN=\"LEFT\"" : h == kPosBottomRight ? " ALIGN=\"RIGHT\"" : " ALIGN=\"CENTER\"";
      out += UnitsToBytes(XmlEscape(u"<P" + std::u16string(align, align + std::char_traits<char>::length(align)) + u">"));
      std::u16string html;
      for (int r = i; r <= last; ++r) {
        CRichTextContent content;
        std::string text;
        if (doc.GetRowText(r, text) && !text.empty()) CRtfReader::Read(text, DefaultCaptionCharFormat(), content);
        // Rows after the first begin with a break, even when the row has no text and content stays
        // empty.
        FormatCaptionateLine(content, html, r != i);
      }
      html += u"</P>";
      // Escaping works on characters and so comes before the UTF-8 conversion; UnitsToBytes must
      // come last because it drops high bytes.
      std::u16string escaped = XmlEscape(html);
      ToUtf8Bytes(escaped);
      out += UnitsToBytes(escaped);
    }
    out += "</track0>\n</tracks>\n</caption>\n";
    // The document goes to the sink as it is written.
    if (out.size() >= kFlushBytes) {
      sink.Write(out);
      out.clear();
    }
    // Skips the rows already merged: for a caption in rows 3 to 5, i becomes 5 and the loop goes
    // on at 6.
    i = last;
    if (abort) break;
  }
  out += "</captions>\n</captionate>\n";
  reporter.EndProgress();
  sink.Write(out);
  return 0;
}

}  // namespace

const FormatFunctions g_CaptionateFunctions = {
    nullptr, nullptr, SaveCaptionateXml,
    FormatCap_None,
    FormatOpt_None};
