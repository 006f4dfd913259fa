// The cue grammar shared by the SubRip, YouTube subtitle script and WebVTT readers: lines, blocks, time
// lines at fixed places, the b/i/u tags, character references and the WebVTT cue settings.
// WebVTT: W3C "WebVTT: The Web Video Text Tracks Format".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/CRowText.h"
#include "formats/common/CaptionTextLineReader.h"
#include "formats/common/CueText.h"

class CByteSource;
class IReporter;

// The three cue formats, by their format ids.
enum class CueFormat { YouTube = 59, SubRip = 65, WebVtt = 91 };

// A character reference at s[pos] == '&' as HTML reads one (named, "&#" decimal, "&#x" hexadecimal): the
// bytes taken (0 when there is none: the '&' is text) and its one or two code points.
size_t ReadHtmlCharRef(std::string_view s, size_t pos, char32_t& cp1, char32_t& cp2);

struct CVttCueSettings {
  std::string align, position, size, line;
};

// One cue block as read: its times in milliseconds, its text and (WebVTT) its settings.
struct CReadCue {
  int64_t nStartMs = 0;
  int64_t nEndMs = 0;
  int nLine = 0;  // line number of the time line
  CCueText text;
  CVttCueSettings settings;
  int nTextLines = 0;
};

struct CCueReadResult {
  std::vector<CReadCue> cues;
  bool bCancelled = false;  // the operator refused a file without the WebVTT signature
};

// Reads every cue block of the file. Blocks without a time line (identifiers, WebVTT STYLE, REGION and NOTE
// blocks, header lines) leave nothing; a cue whose time line holds a non-digit where a digit belongs is
// skipped with a log line.
CCueReadResult ReadCueBlocks(CByteSource& source, CueFormat format, IReporter& reporter);

// The text a cue's row gets: its RTF, shared with every equal text.
using CueRowText = CRowText;

// A cue as the import keeps it until its row is written: its times, its text as the row's finished RTF
// (empty when the cue has no line) and, for WebVTT, the layout its cue settings give.
struct CCueRow {
  int64_t nStartMs = 0;
  int64_t nEndMs = 0;
  int nLine = 0;  // line number of the time line
  CueRowText text;
  float fHorzPos = 0.0f;  // WebVTT: what ParseVttCueSetting gives; SubRip: what "{\anN}" gives
  float fVertPos = 0.0f;
  short nJustify = 2;
  bool bPositioned = false;  // the three above are the cue's (WebVTT, or SubRip with "{\anN}")
  int nLines = 0;            // lines of its text
};

enum class CueRowsRead { Done, Refused, ReadFailed };

// Reads the cue blocks of the source as ReadCueBlocks reads them: its bytes, or its open file
// (CByteSource::File) front to back in blocks of `nBlock` bytes, so the file is never held whole. Each cue
// is handed to `onCue` (which may take its text) as soon as it ends, its text decoded and written as the
// RTF of its row; the text lines themselves are not kept. Refused (with no cue) when the operator refused a
// file without the WebVTT signature; ReadFailed when the file could not be read, with the reason in the log.
CueRowsRead ReadCueRows(CByteSource& source, CueFormat format, IReporter& reporter,
                        const std::function<void(CCueRow&)>& onCue, size_t nBlock = kFileLineBlockBytes);

// TRUE when the trimmed line is a time line of the format; `start` and `end` get the two clock texts
// (the end may be cut short when the line is; a WebVTT time without its hours is given with "00:").
bool IsCueTimeLine(std::string_view line, CueFormat format, std::string& start, std::string& end);

// Decodes one text line: references, tags (state carried in `attrs`), UTF-8 with single bytes as
// U+0080..U+00FF, the music note as the caption code U+00A7.
void DecodeCueTextLine(std::string_view line, CueFormat format, uint8_t& attrs, CCueLine& out);

// The value after `key` up to the next space or TAB; `value` stays as it is when the key is absent.
void GetVttSettingValue(std::string_view line, std::string_view key, std::string& value);

// A number at the start of the text: optional sign, digits, at most ten fraction digits.
double ParseDecimalNumber(std::string_view text);

// The WebVTT cue settings as the row's layout: positions (0.0 top/left, -1.0 middle/centre, -2.0
// bottom/right, else a fraction of the caption area) and justification (1 left, 2 centre, 4 right). Given
// the columns of the cue's longest line, a centred cue away from the middle keeps its position: the left
// edge of its text is the position less half the text (a column is 2.5% of the width).
void ParseVttCueSetting(float& horzPos, float& vertPos, short& justify, std::string_view line,
                        std::string_view align, std::string_view position, std::string_view size,
                        int textLines, int textColumns = 0);

class CQuilloDoc;

// What the cue imports read of the import options.
struct CCueImportOptions {
  int nImportFrameRate = 1;  // VideoFrameRate index of the clock times
  size_t nReadBlockBytes = kFileLineBlockBytes;  // the blocks an open file is read in
};

// The reader of formats 59, 65 and 91: every cue becomes a row of the current program with its start
// time (and, for WebVTT, its layout); a cue's end becomes an empty row where the next cue does not follow
// within 5 frames, and after the last cue. Cues are put in time order. Returns 0, or kErrImportFailed when
// the open file could not be read.
int LoadSrtWebVtt(CByteSource& source, CueFormat format, CQuilloDoc& doc, const CCueImportOptions& options,
                  IReporter& reporter);
