// Transtation RTF import (see TranstationFile.h). Marker paragraph, with U the position of "SUB[" (any case):
// the style letter at U+6 ("I" italic), the in time at U+8 and the out time at U+20, 11 characters each.
#include "formats/timedtext/TranstationFile.h"

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

size_t FindMarker(std::u16string_view p) {
  for (size_t i = 0; i + 4 <= p.size(); ++i) {
    const char16_t a = p[i], b = p[i + 1], c = p[i + 2];
    if ((a == u'S' || a == u's') && (b == u'U' || b == u'u') && (c == u'B' || c == u'b') && p[i + 3] == u'[')
      return i;
  }
  return std::u16string_view::npos;
}

bool IsBlankField(std::u16string_view f) {
  for (char16_t c : f)
    if (c != u' ' && c != u'\t') return false;
  return true;
}

// Fed paragraph by paragraph: Marker closes the caption before and opens a new one, Text collects
// into it, Close writes its rows, End closes the last. m_prevOut, m_bLastEmpty and m_nRow carry
// from one caption to the next what Close needs to decide on clearing rows.
class CTranstationReader {
public:
  explicit CTranstationReader(CQuilloDoc& doc) : m_doc(doc) { ResetText(); }

  void Marker(std::u16string_view p, size_t u) {
    // Closing comes before the checks, so a marker that is too short or has a blank time still
    // ends the caption before it, and the text after it is ignored until the next usable marker.
    Close();
    // The out time ends at U+20+11 = U+31, so this covers the other fields too.
    if (p.size() < u + 31) return;
    const std::u16string_view in = p.substr(u + 8, 11), out = p.substr(u + 20, 11);
    if (IsBlankField(in) || IsBlankField(out)) return;
    m_in = CTimecode(in, TC_MODE_NTSC_NDF);
    m_out = CTimecode(out, TC_MODE_NTSC_NDF);
    m_bItalic = p[u + 6] == u'I';
    m_bOpen = true;
  }

  void Text(const CRichTextContent& src, size_t begin, size_t end) {
    if (!m_bOpen) return;
    // The trimming below runs after each paragraph, so an empty one between two others leaves
    // nothing: "A", an empty paragraph and "B" give "A", one CR and "B".
    if (m_nParagraphs > 0) Append(u'\r', m_text.endFormat);
    for (size_t i = begin; i < end; ++i) {
      CHARFORMAT2W cf = src.FormatAt(i);
      // The marker's letter overrides the file's own italics in both directions.
      cf.dwMask |= CFM_ITALIC;
      cf.dwEffects = m_bItalic ? (cf.dwEffects | CFE_ITALIC) : (cf.dwEffects & ~CFE_ITALIC);
      Append(src.text[i], cf);
    }
    ++m_nParagraphs;
    // Trailing spaces and line breaks of the collected text go.
    while (!m_text.text.empty() && (m_text.text.back() == u' ' || m_text.text.back() == u'\r' ||
                                    m_text.text.back() == u'\t')) {
      // One alignment belongs to each CR and must go with it.
      if (m_text.text.back() == u'\r') m_text.paraAlign.pop_back();
      m_text.text.pop_back();
      m_text.charFormat.pop_back();
    }
  }

  void Close() {
    if (!m_bOpen) return;
    m_bOpen = false;
    if (!m_text.text.empty()) {
      // A clearing row at the previous out time needs a caption row before it and a gap of more
      // than 5 frames: with the previous out at frame 300, an in time at 306 gives one, 305 none.
      if (m_nRow > 1 && !m_bLastEmpty && m_in.GetFrames() > m_prevOut.GetFrames() + 5) {
        AddRow(m_prevOut, std::string());
        ++m_nRow;
      }
      AddRow(m_in, CRtfWriter::Write(m_text));
      m_bLastEmpty = false;
      ++m_nRow;
    } else if (!m_bLastEmpty) {
      // A caption without text becomes an empty row at its in time; after an empty row another
      // would add nothing.
      AddRow(m_in, std::string());
      m_bLastEmpty = true;
    }
    ResetText();
    m_prevOut = m_out;
    m_bAny = true;
  }

  void End() {
    Close();
    // The last caption has no successor to clear it, so its out time does; m_bAny keeps a file
    // without usable markers from getting a row.
    if (m_bAny && !m_bLastEmpty) AddRow(m_prevOut, std::string());
  }

private:
  void Append(char16_t ch, const CHARFORMAT2W& cf) {
    m_text.text.push_back(ch);
    m_text.charFormat.push_back(m_text.formats.Add(cf));
    if (ch == u'\r') m_text.paraAlign.push_back(PFA_CENTER);
    m_text.endFormat = NormalizeCharFormat(cf);
  }
  void ResetText() {
    m_text.Clear(DefaultCaptionCharFormat(), PFA_CENTER);
    m_nParagraphs = 0;
  }
  void AddRow(const CTimecode& start, const std::string& rtf) {
    CGridRow* row = m_doc.AddRow();
    if (!row) return;
    row->SetStartTimeText(start.GetText());
    if (!rtf.empty()) row->SetText(rtf);
  }

  CQuilloDoc& m_doc;
  CRichTextContent m_text;
  int m_nParagraphs = 0;
  bool m_bOpen = false, m_bItalic = false, m_bLastEmpty = false, m_bAny = false;
  CTimecode m_in, m_out, m_prevOut;
  int m_nRow = 1;
};

int LoadTranstation(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  source.Seek(0);
  CRichTextContent file;
  // Not RTF at all: the file cannot be read as a Transtation document.
  if (!CRtfReader::Read(source.View(), DefaultCaptionCharFormat(), file)) return kErrImportFailed;

  // The program's caption font takes the loaded text's dominant face (height 960 twips, automatic colour).
  CCaptionEditCtrl ctrl;
  ctrl.SetContent(file);
  CHARFORMAT2W dominant;
  if (ctrl.GetDominantCharFormat(dominant)) {
    CHARFORMATW font;
    doc.GetCaptionFont(font, ctx.device.bCaptionDevice);
    font.SetFaceName(dominant.FaceName());
    font.bCharSet = dominant.bCharSet;
    font.yHeight = 960;
    font.dwMask |= CFM_FACE | CFM_CHARSET | CFM_SIZE | CFM_COLOR;
    font.dwEffects |= CFE_AUTOCOLOR;
    doc.SetCaptionFont(font);
  }

  const bool progress = reporter.BeginProgress(0, static_cast<int>(file.text.size()), 172);
  CTranstationReader reader(doc);
  size_t begin = 0;
  // The text after the last CR is a paragraph too, hence `<=`; with no CR found, `end` is the
  // text's size and `begin` then passes it.
  while (begin <= file.text.size()) {
    size_t end = file.text.find(u'\r', begin);
    if (end == std::u16string::npos) end = file.text.size();
    if (progress) reporter.StepProgress(static_cast<int>(begin));
    const std::u16string_view paragraph = std::u16string_view(file.text).substr(begin, end - begin);
    const size_t u = FindMarker(paragraph);
    if (u != std::u16string_view::npos)
      reader.Marker(paragraph, u);
    else
      reader.Text(file, begin, end);
    begin = end + 1;
  }
  reader.End();
  reporter.EndProgress();
  return 0;
}

}  // namespace

// Import only: the two other function slots are null.
const FormatFunctions g_TranstationFunctions = {nullptr, LoadTranstation, nullptr,
                                                FormatCap_None,
                                                FormatOpt_None};
