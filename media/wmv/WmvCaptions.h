// Captions as the script commands of Windows Media files (import and export id 56): each command holds one
// caption as a small HTML fragment, timed in milliseconds. The file access is CWmvFile's
// (formats/timedtext/CWmvFile.h); this side turns commands into rows and rows into commands, and reads a
// file's start time code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/RichTextFormat.h"

class CByteSink;
class CQuilloDoc;
class CTimecode;
class IReporter;
struct ExportOptions;
struct FormatContext;
struct ImportOptions;

// The real frame rate of a time-code mode as the captions are timed: 25 (mode 2), 24000/1001 (mode 3),
// otherwise 30000/1001.
double WmvRateOfMode(int nMode);
// The frame rate that an average frame duration (100-ns units) gives; dDefault when it is 0 or less.
double WmvRateOfFrameDuration(int64_t nDuration, double dDefault);
// The HTML font size (1 to 7) of a caption font height in twips (its low 16 bits).
int WmvHtmlFontSize(int nTwips);
// A file's SMPTE time code (BCD, hours in the top byte) as "hh:mm:ss:ff".
std::string WmvTimecodeText(uint32_t nBcd);

// What the command text of a caption is built with.
struct WmvCaptionStyle {
  std::u16string strFace;    // font face
  int nHtmlSize = 3;         // 1 to 7
  COLORREF crColour = 0;     // 0x00BBGGRR
  int nMaxRollUpLines = 4;   // lines of a roll-up command (1 or less: one line each)
};

// The command list of the current program's captions, each entry eight digits of milliseconds then the
// command text: first a blank command at 0, then one command per pop-on caption and per group of up to
// nMaxRollUpLines roll-up lines, each timed at its first row's start less the offset.
std::vector<std::u16string> BuildWmvCommands(const CQuilloDoc& doc, const CTimecode& offset,
                                             const WmvCaptionStyle& style);
// Appends one row per command ("<Sync Start=ms>text", as CWmvFile::Read gives them) to the current
// program: the start is the time at dRate plus the offset; "<br>" breaks lines, <b>, <i>, <u> set effects,
// alignment attributes set the horizontal position, &amp; &lt; &gt; &quot; are decoded and &nbsp dropped.
void AddWmvCommandRows(const std::vector<std::u16string>& commands, double dRate, const CTimecode& offset,
                       CQuilloDoc& doc, IReporter& reporter);

// The start time code of a Windows Media file in tc (in tc's mode): 0 when the file could be examined (nFound
// set to 1 only when it has a time code, never cleared), 2 when it could not.
int GetWmvStartTimeCode(const std::string& strPath, CTimecode& tc, int& nFound);
// The captions of the file options.ImportFile appended to the current program. 0, also when the operator
// cancels the start-time question or ends the read with Escape; kErrImportFailed (9511) when the file cannot
// be read as ASF (the reason reported).
int LoadWmvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
// A copy of the video options.ExportInputFile whose script commands are the current program's captions,
// into the sink. 0; kFormatNoOutput when the operator cancels the start-time question; kErrExportFailed
// (9509) when the video cannot be read as ASF or copied (reported).
int SaveWmvCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
