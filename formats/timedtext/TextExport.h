// Text and RTF export (formats 13 and 7): the rows of the current program as a table-like document, one
// paragraph per row, the chosen columns separated by TABs, the caption text keeping its character formats.
// Also the engine of the Word, merge and subtitle-script exports.
#pragma once

#include "document/FormatContext.h"

#include <string>

#include "document/RichTextFormat.h"

class CQuilloDoc;
class CByteSink;
class IReporter;

// Columns of the "ExportCols" settings, in the order they are written.
enum TextExportColumn : int {
  kColSceneNum, kColStart, kColStop, kColDur, kColWPM, kColXPos, kColYPos, kColJustification, kColEffect,
  kColFont, kColSubtitle, kColNotes, kColWebTV, kColCount
};

struct CTextExportOptions {
  bool bExportMultiLine = false;      // ExportMultiLine
  std::u16string strSameLineDelim;    // SameLineDelimStr (empty: one space)
  bool columns[kColCount] = {true, true, true, false, false, false, false, false, false, false, true, false, false};
  bool bTranslationMode = false;      // TranslationMode
  bool bIndentContinuationLines = true;
  bool bEnaBlankFrames = false;       // the device facade's blank frames
  int nBlankFrames = 0;
  bool bFontCapableDevice = false;    // the current device has Codi fonts ("Font %d")
  CHARFORMAT2W gridFont;              // the grid font (columns) and the caption font (face for the output)
  CHARFORMAT2W captionFont;
  CTextExportOptions();
};

// Writes the document as RTF (`bPlainText` FALSE) or as Windows-1252 text with CR LF paragraph ends.
// `bSemicolon` writes ";" before the frames of every time code. Returns 0.
int SaveRtf(const CQuilloDoc& doc, bool bPlainText, bool bSemicolon, const CTextExportOptions& options, CByteSink& sink,
            IReporter& reporter);

struct ExportOptions;
// The text-export options of the export options record.
CTextExportOptions TextExportOptionsFrom(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx);
