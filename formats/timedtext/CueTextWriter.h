// The cue writing shared by the SubRip, YouTube subtitle script, Echo360 and WebVTT writers: time lines,
// text lines with their tags, and the WebVTT cue settings from a row's layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/RichTextContent.h"
#include "formats/common/CueText.h"

class CByteSink;

// How a cue line's characters and attributes are written: which tags, in which nesting order, and which
// characters are mapped or escaped.
enum class CueLineStyle {
  SubRip,        // b, i and u tags; the caption symbols as what they show (AppendCaptionUtf8)
  Plain,         // the same without tags (YouTube)
  Echo360,       // no tags; XML escapes
  WebVttRich,    // i and u tags, bold dropped; WebVTT escapes and the caption codes of rich text
  WebVttLayout,  // u and i tags; WebVTT escapes and the caption device's codes
};

// Writes cue lines straight into UTF-8, one character at a time: tags open and close as the attributes
// change, always nested (closing an outer tag closes the inner ones and reopens them). What it writes is
// what the tagged UTF-16 line would give in UTF-8: a surrogate half cut off by a tag is U+FFFD.
class CCueLineWriter {
public:
  CCueLineWriter(std::string& out, CueLineStyle style);
  // One character with its cue attributes (kCueBold, kCueItalic, kCueUnderline).
  void Put(char16_t ch, uint8_t attrs);
  // Closes the line's tags; the writer can start the next line.
  void EndLine();

private:
  void Tags(uint8_t attrs);
  void Unit(char16_t u);
  void Ascii(const char* s);
  void FlushPending();
  std::string& m_out;
  CueLineStyle m_style;
  uint8_t m_tagAttrs;      // the attributes the style writes tags for
  uint64_t m_asIs[2];      // the ASCII characters the style writes as they are, one bit each
  uint8_t m_attrs = 0;     // what the open tags stand for
  char m_open[3] = {};     // open tags, outermost first
  uint8_t m_openCount = 0;
  char16_t m_pending = 0;  // a high surrogate waiting for its low half
};

// The paragraphs of a row's content as cue lines in `style`; empty lines (which would end a cue) are left out.
// Every line is written after `separator` (but the first of the cue, while `first` is TRUE, which it clears)
// and followed by `eol`.
void AppendContentLines(std::string& out, const CRichTextContent& content, CueLineStyle style, bool& first,
                        std::string_view separator, std::string_view eol);

// UTF-8 of caption text: the caption code U+00A7 is the music note U+266A, the transparent-space code
// U+00B6 a space; surrogate pairs become one
// four-byte sequence, a lone surrogate U+FFFD.
void AppendCaptionUtf8(std::string& out, std::u16string_view text);

// One caption of a SubRip (65), YouTube (59) or Echo360 (114) file. Times are "hh:mm:ss.mmm" texts
// (SubRip turns the '.' into ','); Echo360 takes the start and the duration in milliseconds.
struct CSrtCaption {
  int nCueNumber = 1;
  bool bHasStart = false;
  bool bHasStop = false;
  std::string strStart, strStop;
  int64_t nStartMs = 0, nDurationMs = 0;
  CCueText lines;  // every paragraph of every row of the caption
};

enum class SrtKind { YouTube = 59, SubRip = 65, Echo360 = 114 };

// The cue writers hand their text to the sink whenever this much has gathered.
inline constexpr size_t kCueFlushBytes = 64 * 1024;

void WriteSrtHeader(std::string& out, SrtKind kind);
void WriteSrtCaption(std::string& out, SrtKind kind, const CSrtCaption& caption);
void WriteSrtFooter(std::string& out, SrtKind kind);
// A caption block in three parts, for a writer that writes the lines straight from the rows: what comes before
// the lines (the caption's `lines` are not read), the lines in the kind's format, and what ends the block.
struct CSrtLineFormat {
  CueLineStyle style;
  std::string_view separator, eol;  // before every line but the first, after every line
};
void WriteSrtCaptionStart(std::string& out, SrtKind kind, const CSrtCaption& caption);
CSrtLineFormat SrtLineFormat(SrtKind kind);
void WriteSrtCaptionEnd(std::string& out, SrtKind kind);

// A text line with b/i/u tags (SubRip): tags open and close as the attributes change, always nested.
std::u16string FormatSrtLine(const CCueLine& line, bool tags);

// WebVTT cue settings of a laid-out row.
struct CVttCueSettingsOut {
  std::string align, line, position, size;
};

// `width` is the longest laid-out line; `lineCount` the laid-out lines.
CVttCueSettingsOut ComputeVttCueSettings(float horzPos, float vertPos, short justify, int width, int lineCount);
// The same settings appended as " align:A line:L position:P size:S".
void AppendVttCueSettings(std::string& out, float horzPos, float vertPos, short justify, int width, int lineCount);

// A laid-out line: characters with their caption attribute words (0x10 italic, 0x20 underline).
struct CVttLayoutLine {
  std::u16string chars;
  std::vector<uint16_t> attrs;
};
// Bold (no attribute of the caption device) in the attribute words of a laid-out line.
inline constexpr uint16_t kVttLayoutBold = 0x8000;

// WebVTT text of a laid-out line (the caption device's character codes and attribute words).
void AppendVttLayoutLine(std::string& out, const CVttLayoutLine& line);

// WebVTT text of a rich-text line (italic and underline kept, bold dropped).
void AppendVttRichLine(std::string& out, const CCueLine& line);
