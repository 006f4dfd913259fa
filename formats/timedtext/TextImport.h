// Text and RTF document imports (formats 13 and 7): free text broken into caption rows, TAB-delimited
// records with time codes, and line-delimited records (in time, out time, text lines).
#pragma once

#include "document/FormatContext.h"

#include <string>
#include <string_view>

#include "document/RichTextFormat.h"
#include "formats/timedtext/BreakRtfLines.h"

class CQuilloDoc;
class CByteSource;
class IReporter;
class CCaptionEditCtrl;
struct CRichTextRuns;
class CRichTextFormatPool;

// What the text imports read of the import options and the document's break settings.
struct CTextImportOptions {
  int nAsciiFileType = 0;     // 0 free form, 1 TAB delimited, 2 translation (merge), 3 LINE delimited
  int nAsciiFields = 2;       // TAB layout: 0 text, 1 in + text, 2 in + out + text, 3 in + link, 4 number + in + out + text
  int nImportFrameRate = 1;   // VideoFrameRate index of hundredths time codes
  int nAsciiImportMode = 0;   // text encoding: 0 ANSI, 1 UTF-8, 2 UTF-16 LE, 3 UTF-16 BE
  bool bAsciiImportUseBom = true;
  int nDisplayMode = 0;       // DisplayMode of the rows of a free-text import
  bool bStripCRLF = false;
  CBreakSettings breaking;    // the document's break settings
  CHARFORMAT2W gridFont;
  CTextImportOptions();
};

// Reads a text (bPlainText) or RTF file by its AsciiFileType. Returns 0, or the import error id for a file
// of more than 4 GiB.
int LoadTextDocument(CByteSource& source, bool bPlainText, CQuilloDoc& doc, const CTextImportOptions& options,
                     IReporter& reporter);

int LoadRtfFree(const CRichTextRuns& file, bool bPlainText, CQuilloDoc& doc, const CTextImportOptions& options,
                IReporter& reporter);
int LoadRtfTimed(const CRichTextRuns& file, bool bPlainText, CQuilloDoc& doc, const CTextImportOptions& options,
                 IReporter& reporter);
int LoadRtfTimeCodeLines(const CRichTextRuns& file, bool bPlainText, CQuilloDoc& doc,
                         const CTextImportOptions& options, IReporter& reporter);

// Appends a row whose caption text is the record's destination (spaces cleaned up, squared up or rewrapped
// by the break options, paragraphs centred). FALSE when no row could be added.
bool AddBrokenTextRow(CQuilloDoc& doc, BreakLinesRecord& rec, const CRichTextFormatPool& formats,
                      const CBreakSettings& settings, const CHARFORMAT2W& gridFont);

// A time code of a text record: "hh:mm:ss:ff" (";" before the frames allowed) valid in the mode, or
// "hh:mm:ss.hh" hundredths at the rate; a one-digit hour gets its leading 0. FALSE for anything else;
// otherwise `normalised` is the time-code text of the mode.
bool ReadRecordTimecode(std::u16string_view text, int mode, double rate, std::string& normalised);

struct ImportOptions;
// The text-import options of the import options record.
CTextImportOptions TextImportOptionsFrom(const CQuilloDoc& doc, const ImportOptions& options, const FormatContext& ctx);
