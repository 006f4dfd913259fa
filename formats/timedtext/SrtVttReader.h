// The cue grammar shared by the SubRip, YouTube subtitle script and WebVTT readers: lines, blocks, time
// lines at fixed places, the b/i/u tags, character references and the WebVTT cue settings.
// WebVTT: W3C "WebVTT: The Web Video Text Tracks Format".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A cue as the import keeps it until its row is written: its times, where its text lines lie in the file
// (views into the bytes read) and its WebVTT settings as they stand in its time line.
struct CCueSpan {
  int64_t nStartMs = 0;
  int64_t nEndMs = 0;
  int nLine = 0;  // line number of the time line
  uint32_t nFirstLine = 0;  // index of its first text line in CCueSpans::lines
  int nTextLines = 0;
  std::string_view timeLine;  // WebVTT: the time line, whose cue settings are read when the row is written
};

struct CCueSpans {
  std::vector<CCueSpan> cues;
  std::vector<std::string_view> lines;  // the text lines of every cue, trimmed, in file order
};

// The cue blocks of the bytes (which must outlive `spans`), read as ReadCueBlocks reads them without
// decoding their text. FALSE (no cue) when the operator refused a file without the WebVTT signature.
bool ReadCueSpans(std::string_view bytes, CueFormat format, IReporter& reporter, CCueSpans& spans);

struct CCueUnits;

// The cue settings of a WebVTT cue's time line (empty values for the settings it does not give).
void ReadCueSpanSettings(const CCueSpan& cue, std::string_view& align, std::string_view& position,
                         std::string_view& size, std::string_view& line);

// A cue's text decoded as ReadCueBlocks decodes it, trailing spaces and empty lines removed.
void DecodeCueSpan(const CCueSpans& spans, const CCueSpan& cue, CueFormat format, CCueUnits& out);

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
// bottom/right, else a fraction of the caption area) and justification (1 left, 2 centre, 4 right).
void ParseVttCueSetting(float& horzPos, float& vertPos, short& justify, std::string_view line,
                        std::string_view align, std::string_view position, std::string_view size,
                        int textLines);

class CQuilloDoc;

// What the cue imports read of the import options.
struct CCueImportOptions {
  int nImportFrameRate = 1;  // VideoFrameRate index of the clock times
};

// The reader of formats 59, 65 and 91: every cue becomes a row of the current program with its start
// time (and, for WebVTT, its layout); a cue's end becomes an empty row where the next cue does not follow
// within 5 frames, and after the last cue. Cues are put in time order. Returns 0.
int LoadSrtWebVtt(CByteSource& source, CueFormat format, CQuilloDoc& doc, const CCueImportOptions& options,
                  IReporter& reporter);
