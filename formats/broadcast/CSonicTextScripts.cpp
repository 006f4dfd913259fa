// Sonic, DVD Studio Pro and Encore text scripts.
#include "formats/broadcast/CSonicTextScripts.h"

#include <algorithm>
#include <string>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "formats/broadcast/ScriptSupport.h"
#include "formats/common/CaptionTextLineReader.h"
#include "formats/timedtext/TextExport.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

// Shown by SaveSonicTextScript once an Encore export has succeeded.
const char* const kEncoreNotice =
    "Adobe Encore requires your exported text file to be in the UTF-8 format.\r\n"
    "Quillora exports your file as a standard text file.\r\n"
    "\r\n"
    "To convert your exported file from a standard text file into\r\n"
    "the UTF-8 format, open the text file in Windows Notepad and\r\n"
    "then \"Save As\" and set \"Encoding\" to UTF-8.\r\n";

namespace {

// Adds cues as rows: a blank row before a cue that starts more than 5 frames after the previous cue's out
// time (the previous out time starts at zero with each import).
class CTimedTextRows {
public:
  // Keeps references to the document and the context, so both must outlive this object.
  CTimedTextRows(CQuilloDoc& doc, const FormatContext& ctx)
      : m_doc(doc), m_ctx(ctx), m_base(ComposeBaseFormat(doc)), m_prevOut(0, doc.GetTimeCodeMode()) {}

  // Adds one cue, with a carriage return in the text as its line break. Returns FALSE when the
  // cue's row could not be added; the out time is remembered even then.
  bool Insert(const std::u16string& text, const CTimecode& in, const CTimecode& out, bool bBlankAfter) {
    if (m_prevOut.GetFrames() > 0 && m_prevOut < in && in.GetFrames() - m_prevOut.GetFrames() > 5) {
      // The gap is tested on the unshifted out time, and only this copy is moved. With an out time
      // at frame 100, the next in time at 110 and 2 blank frames, the blank row goes to 102.
      CTimecode blank = m_prevOut;
      if (m_ctx.device.bEnaBlankFrames) blank += m_ctx.device.nBlankFrames;
      AppendTimedRow(m_doc, blank.GetText());
    }
    CGridRow* row = AppendTimedRow(m_doc, in.GetText());
    if (row) {
      CComposedText composed;
      for (char16_t c : text) {
        // Line feeds are dropped, so a CR LF pair makes one line break, not two.
        if (c == u'\r')
          composed.NewLine();
        else if (c != u'\n')
          composed.Append(c, CComposedText::Format());
      }
      composed.TrimTrailing();
      if (!composed.IsBlank()) row->SetText(composed.ToRtf(m_base, PFA_CENTER));
      row->SetHorzPos(-1.0f);
      row->SetVertPos(-2.0f);
      row->SetJustify(2);
      row->SetDisplayMode(0);
      if (bBlankAfter) AppendTimedRow(m_doc, out.GetText());
    }
    m_prevOut = out;
    return row != nullptr;
  }

private:
  CQuilloDoc& m_doc;
  const FormatContext& m_ctx;
  CHARFORMAT2W m_base;
  CTimecode m_prevOut;
};

// A line of the file: its bytes as Windows-1252, the code page the writers use.
std::u16string Decode(const std::u16string& raw) {
  // Values up to 0xFF are treated as bytes and mapped, so 0x93 becomes the left double quotation
  // mark U+201C; larger values are kept as they are.
  std::u16string out;
  out.reserve(raw.size());
  for (char16_t c : raw) out.push_back(c <= 0xFF ? Cp1252ByteToUtf16(static_cast<uint8_t>(c)) : c);
  return out;
}

}  // namespace

// Reads tab-separated lines of first field, start, stop and text. A cue is held back until the
// next one starts or the file ends, because the lines after it may still add to its text.
int LoadSonicText(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  IReporter& reporter = ctx.Reporter();
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  const int mode = doc.GetTimeCodeMode();
  CTimedTextRows rows(doc, ctx);
  // TRUE once a cue is held in text, in and out; from then on a line can be a continuation.
  bool pending = false;
  std::u16string text;
  CTimecode in(0, mode), out(0, mode);
  std::u16string raw;
  while (ReadAnsiLine(source, raw, true)) {
    if (raw.empty()) continue;
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    const std::u16string line = Decode(raw);
    const size_t t1 = line.find(u'\t');
    std::u16string f1, startText, stopText, field;
    if (t1 != std::u16string::npos) {
      f1 = line.substr(0, t1);
      const size_t t2 = line.find(u'\t', t1 + 1);
      startText = line.substr(t1 + 1, t2 == std::u16string::npos ? std::u16string::npos : t2 - t1 - 1);
      if (t2 != std::u16string::npos) {
        const size_t t3 = line.find(u'\t', t2 + 1);
        stopText = line.substr(t2 + 1, t3 == std::u16string::npos ? std::u16string::npos : t3 - t2 - 1);
        if (t3 != std::u16string::npos) {
          // The text field ends at a fourth tab; what follows that tab is ignored.
          const size_t t4 = line.find(u'\t', t3 + 1);
          field = line.substr(t3 + 1, t4 == std::u16string::npos ? std::u16string::npos : t4 - t3 - 1);
        }
      }
    }
    // A line without any tab cannot carry times, so it is a further text line of the held cue.
    if (pending && t1 == std::u16string::npos) {
      text += u"\r" + line;
      continue;
    }
    // A filled first field marks a new cue, so the held one is complete and is added before its
    // times and text are overwritten.
    if (pending && !f1.empty()) rows.Insert(text, in, out, false);
    if (!pending || !f1.empty()) {
      in = CTimecode(startText, mode);
      out = CTimecode(stopText, mode);
      text = field;
      pending = true;
      continue;
    }
    // A line without a first field continues the pending cue.
    if (!startText.empty() || !stopText.empty()) {
      in = CTimecode(startText, mode);
      out = CTimecode(stopText, mode);
      text += field;
    } else {
      // A line holding three tabs and then "second" has only its text field filled, so "second"
      // becomes a new line of the held cue.
      text += u"\r" + field;
    }
  }
  // The last cue has no successor to trigger its insertion, nor a gap from which its blank row
  // would come, so it is added here with a closing blank row at its out time.
  if (pending) rows.Insert(text, in, out, true);
  reporter.EndProgress();
  return 0;
}

// Each non-empty line is a whole cue (start, tab, stop, tab, text), so nothing is held between
// lines as in LoadSonicText.
int LoadDvdStudioProText(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  IReporter& reporter = ctx.Reporter();
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 171);
  const int mode = doc.GetTimeCodeMode();
  CTimedTextRows rows(doc, ctx);
  std::u16string raw;
  while (ReadAnsiLine(source, raw, true)) {
    if (raw.empty()) continue;
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    const std::u16string line = Decode(raw);
    const size_t t1 = line.find(u'\t');
    const size_t t2 = t1 == std::u16string::npos ? t1 : line.find(u'\t', t1 + 1);
    const std::u16string startText = line.substr(0, t1);
    const std::u16string stopText =
        t1 == std::u16string::npos ? std::u16string() : line.substr(t1 + 1, t2 == std::u16string::npos ? std::u16string::npos : t2 - t1 - 1);
    std::u16string text;
    if (t2 != std::u16string::npos) {
      // Everything after the second tab is text, further tabs included.
      const std::u16string rest = line.substr(t2 + 1);
      for (size_t i = 0; i < rest.size(); ++i) {
        // "One<P>Two" becomes two lines. The marker matches in either case, and the bound on i + 2
        // keeps the look-ahead inside the string.
        if (i + 2 < rest.size() && rest[i] == u'<' && (rest[i + 1] == u'P' || rest[i + 1] == u'p') && rest[i + 2] == u'>') {
          text.push_back(u'\r');
          // Skips two of the marker's three characters; the loop's own increment skips the third.
          i += 2;
        } else {
          text.push_back(rest[i]);
        }
      }
    }
    rows.Insert(text, CTimecode(startText, mode), CTimecode(stopText, mode), false);
  }
  reporter.EndProgress();
  return 0;
}

int SaveSonicTextScript(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                        int nFormatId) {
  // The exporter runs on options of its own for this export; the record stays as it is.
  CTextExportOptions o = TextExportOptionsFrom(doc, options, ctx);
  // Clears the column choice taken from the user's options, so that only the columns these formats
  // need are switched on below.
  std::fill(std::begin(o.columns), std::end(o.columns), false);
  o.columns[kColStart] = o.columns[kColStop] = o.columns[kColSubtitle] = true;
  o.bTranslationMode = false;
  bool semicolon = false;
  if (nFormatId == SonicFormat_Text || nFormatId == SonicFormat_Producer) {
    o.strSameLineDelim = u"\t";
    o.bExportMultiLine = true;
    o.bIndentContinuationLines = nFormatId == SonicFormat_Producer;
    o.columns[kColSceneNum] = true;
    // Only the two Sonic formats follow the semicolon option; the others export with semicolon
    // left FALSE.
    semicolon = options.SccUseSemicolonForFrames != 0;
  } else if (nFormatId == SonicFormat_DvdStudioPro) {
    // The same marker that LoadDvdStudioProText turns back into line breaks, which keeps a cue on
    // one line of the file.
    o.strSameLineDelim = u"<P>";
    o.bExportMultiLine = false;
  } else {
    o.strSameLineDelim = u"\r";
    o.bExportMultiLine = false;
    o.bIndentContinuationLines = false;
  }
  CHARFORMATW grid, caption;
  doc.GetGridFont(grid);
  doc.GetCaptionFont(caption, ctx.device.bCaptionDevice);
  o.gridFont = CHARFORMAT2W(grid);
  o.captionFont = CHARFORMAT2W(caption);
  const int result = SaveRtf(doc, true, semicolon, o, sink, ctx.Reporter());
  // The notice appears only after a successful export, and showing it does not change the result.
  if (nFormatId == SonicFormat_Encore && result == 0) ctx.Reporter().Message(kEncoreNotice, ReportIcon::Warning);
  return result;
}

namespace {

int ReadSonic(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadSonicText(source, doc, ctx);
}
int ReadDvdSp(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadDvdStudioProText(source, doc, ctx);
}
// Fixes the format id at compile time, so that one exporter can fill the writer slot of four
// tables whose function type has no id parameter.
template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveSonicTextScript(doc, options, sink, ctx, Id);
}

constexpr uint32_t kCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_SonicTextFunctions = {nullptr, ReadSonic, WriteAs<SonicFormat_Text>, kCaps, FormatOpt_None};
// Sonic Producer and Encore have no reader, so their read slot is null.
const FormatFunctions g_SonicProducerFunctions = {nullptr, nullptr, WriteAs<SonicFormat_Producer>, kCaps,
                                                  FormatOpt_None};
const FormatFunctions g_DvdStudioProTextFunctions = {nullptr, ReadDvdSp, WriteAs<SonicFormat_DvdStudioPro>, kCaps,
                                                     FormatOpt_None};
const FormatFunctions g_EncoreTextFunctions = {nullptr, nullptr, WriteAs<SonicFormat_Encore>, kCaps, FormatOpt_None};
