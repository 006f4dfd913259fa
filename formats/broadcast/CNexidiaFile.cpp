// QC report import.
#include "formats/broadcast/CNexidiaFile.h"

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// The text of a child element, as written: no reference is decoded.
std::string ChildText(const pugi::xml_node& parent, std::string_view name) {
  // Looks at direct children only, and the first match wins. A missing element and a blank one
  // both return an empty string, which Parse treats as absent.
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (XmlIsElement(n, name)) {
      // The value may be split over several text and CDATA nodes, so they are joined; text inside
      // nested elements is left out.
      std::string s;
      for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling())
        if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata) s += t.value();
      // Surrounding white space is not part of the value.
      const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
      return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    }
  return {};
}

std::u16string Text16(const std::string& raw) {
  std::u16string out;
  // The decoder advances pos itself, so the loop has no increment.
  for (size_t pos = 0; pos < raw.size();) AppendUtf16(out, static_cast<char32_t>(DecodeUtf8OrByte(raw, pos)));
  return out;
}

}  // namespace

// A mark is a '<' followed by ": " and then '>', with no other '<' in between. "<a> x <error: y>z"
// becomes "<a> x z": the first bracket closes before any ": " and stays.
std::u16string CNexidiaFile::RemoveReportMarks(const std::u16string& notes) {
  std::u16string out;
  size_t pos = 0;
  while (pos < notes.size()) {
    const size_t open = notes.find(u'<', pos);
    if (open == std::u16string::npos) break;
    const size_t close = notes.find(u'>', open);
    const size_t colon = notes.find(u": ", open);
    const size_t nextOpen = notes.find(u'<', open + 1);
    const bool bMark = close != std::u16string::npos && colon != std::u16string::npos && colon < close &&
                       (nextOpen == std::u16string::npos || nextOpen > close);
    // Only the text through this '<' is kept and the search resumes right behind it, so in
    // "<<error: x>" the inner mark is still found.
    if (!bMark) {
      out.append(notes, pos, open + 1 - pos);
      pos = open + 1;
      continue;
    }
    out.append(notes, pos, open - pos);
    pos = close + 1;
  }
  out.append(notes, std::min(pos, notes.size()), std::u16string::npos);
  return out;
}

// Key and value are both matched by substring. A time base not in the table leaves the rate
// unknown, so a later parameter can still supply it.
void CNexidiaFile::ApplyParameter(const std::string& key, const std::string& value) {
  if (key.find("timebase") == std::string::npos) return;
  static const struct {
    const char* text;
    double rate;
  } kRates[] = {{"23.976fps", 24000.0 / 1001}, {"24.00fps", 24}, {"25.00fps", 25}, {"29.97fps", 30000.0 / 1001},
                {"30.00fps", 30}, {"50.00fps", 50}, {"59.94fps", 60000.0 / 1001}, {"60.00fps", 60}};
  for (const auto& r : kRates)
    if (value.find(r.text) != std::string::npos) {
      m_dRate = r.rate;
      m_bRateKnown = true;
      return;
    }
}

// Converts the fault's range to time codes, then tests every row against it. A range that is too
// short or does not parse is skipped without a message.
void CNexidiaFile::MarkError(const std::string& startText, const std::string& endText, const std::string& severity,
                             const std::string& value) {
  if (severity == "info") return;
  const int mode = m_pDoc->GetTimeCodeMode();
  // No rate has turned up yet, so the document's time-code mode decides. This also fixes the rate
  // for the rest of the report: Parse ignores parameters from here on.
  if (!m_bRateKnown) {
    m_dRate = mode == 2 ? 25.0 : mode == 3 ? 24000.0 / 1001 : 30000.0 / 1001;
    m_bRateKnown = true;
  }
  CTimecode from(0, mode), to(0, mode);
  if (startText.size() < 12 || endText.size() < 12) return;
  if (from.ParseRealTime(RT_FORM_MILLISECONDS, startText, m_dRate) != 0) return;
  if (to.ParseRealTime(RT_FORM_MILLISECONDS, endText, m_dRate) != 0) return;
  // RemoveReportMarks recognizes marks by exactly this shape, so the two must change together.
  const std::u16string mark = Text16("<" + severity + ": " + value + ">");
  const int count = m_pDoc->GetRowCount();
  for (int r = 1; r <= count; ++r) {
    CTimecode start(0, mode), stop(0, mode);
    if (!m_pDoc->GetStartTime(r, start)) continue;
    CTimecode end = start;
    // The stop time is exclusive, so the last frame shown is one before it; a stop at 0 is kept to
    // avoid going below zero. A row without a stop time counts as its start frame alone.
    if (m_pDoc->GetStopTime(r, stop)) end = stop.GetFrames() == 0 ? stop : stop - 1;
    // The row starts in the range, ends in it, or encloses it. For a fault from 100 to 120, a row
    // from 90 to 130 is caught only by the third test, and a row stopping at 100 ends at 99 and is
    // not hit.
    const bool bHit = (from <= start && start <= to) || (from <= end && end <= to) || (start < from && end > to);
    if (!bHit) continue;
    m_pDoc->SetQcErrorMark(r, true);
    std::u16string notes;
    m_pDoc->GetRowNotes(r, notes);
    // Appended, so a row hit by several faults collects a mark for each.
    m_pDoc->SetRowNotes(r, notes + mark);
  }
}

// Settles the rate if a movie is open, loads the report, clears old marks, then walks the tree.
// Loading comes before clearing, so a report that is too large leaves the document unchanged.
int CNexidiaFile::Parse(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) {
  m_pDoc = &doc;
  m_bRateKnown = false;
  // With a movie open, its rate (the document's video frame-rate index) counts, and the report's own
  // time base is not looked at.
  if (ctx.bMovieOpen) {
    static const double kIndexRates[] = {30.0, 30000.0 / 1001, 25.0, 24.0, 24000.0 / 1001, 50.0, 60000.0 / 1001, 60.0};
    const int index = doc.GetVideoFrameRate();
    // An index outside the table counts as 29.97; index 2, for example, gives 25.
    m_dRate = index >= 0 && index <= 7 ? kIndexRates[index] : 30000.0 / 1001;
    m_bRateKnown = true;
  }
  CXmlTree tree;
  if (tree.Load(source.View(), &ctx.Reporter(), "QC report") == CXmlTree::LoadStatus::TooLarge) {
    ctx.strFailureReason = tree.ErrorDescription();
    return kErrImportFailed;
  }
  // The marks of an earlier report go first.
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    bool bMarked = false;
    doc.GetQcErrorMark(r, bMarked);
    // The error flag selects the rows to clean; Notes of an unflagged row are not touched,
    // whatever brackets they hold.
    if (!bMarked) continue;
    doc.SetQcErrorMark(r, false);
    std::u16string notes;
    if (doc.GetRowNotes(r, notes)) {
      const std::u16string kept = RemoveReportMarks(notes);
      if (kept != notes) doc.SetRowNotes(r, kept);
    }
  }
  const bool bProgress = ctx.Reporter().BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  // Details and parameters in document order; a parameter counts until the frame rate is known.
  std::vector<pugi::xml_node> stack{tree.Document()};
  // An explicit stack instead of recursion, so deep nesting in the report does not use up the call
  // stack.
  while (!stack.empty()) {
    pugi::xml_node node = stack.back();
    stack.pop_back();
    if (XmlIsElement(node, "detail")) {
      // A detail whose element is not closed is skipped, along with everything in it.
      if (!tree.IsClosed(node)) continue;
      const std::string s = ChildText(node, "start_timecode"), e = ChildText(node, "end_timecode"),
                        sev = ChildText(node, "severity"), val = ChildText(node, "value");
      if (!s.empty() && !e.empty() && !sev.empty() && !val.empty()) MarkError(s, e, sev, val);
      continue;
    }
    if (XmlIsElement(node, "parameter")) {
      if (!m_bRateKnown) {
        const std::string key = ChildText(node, "key"), value = ChildText(node, "value");
        if (!key.empty() && !value.empty()) ApplyParameter(key, value);
      }
      continue;
    }
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) children.push_back(c);
    // Pushed in reverse so that the first child is popped first. Document order matters because a
    // time base counts only for the details after it.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  if (bProgress) ctx.Reporter().EndProgress();
  return 0;
}

namespace {

// A new reader for each import, so no rate or document pointer carries over.
int ReadReport(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  CNexidiaFile reader;
  return reader.Parse(source, doc, ctx);
}

}  // namespace

const FormatFunctions g_NexidiaReportFunctions = {nullptr, ReadReport, nullptr, FormatCap_None, FormatOpt_None};
