// The cue writing shared by the SubRip, YouTube subtitle script, Echo360 and WebVTT writers: time lines,
// text lines with their tags, and the WebVTT cue settings from a row's layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/CueText.h"

class CByteSink;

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

// A text line with b/i/u tags (SubRip): tags open and close as the attributes change, always nested.
std::u16string FormatSrtLine(const CCueLine& line, bool tags);

// WebVTT cue settings of a laid-out row.
struct CVttCueSettingsOut {
  std::string align, line, position, size;
};

// `width` is the longest laid-out line; `lineCount` the laid-out lines.
CVttCueSettingsOut ComputeVttCueSettings(float horzPos, float vertPos, short justify, int width, int lineCount);

// A laid-out line: characters with their caption attribute words (0x10 italic, 0x20 underline).
struct CVttLayoutLine {
  std::u16string chars;
  std::vector<uint16_t> attrs;
};

// WebVTT text of a laid-out line (the caption device's character codes and attribute words).
void AppendVttLayoutLine(std::string& out, const CVttLayoutLine& line);

// WebVTT text of a rich-text line (italic and underline kept, bold dropped).
void AppendVttRichLine(std::string& out, const CCueLine& line);
