// USF cue lists: the subtitle package of an authoring system, one SUBTITLE line per cue with its time code
// and, unless it only clears the screen, one .yc image with its place on the video frame. The cinema
// conversions (CDlpCinema, exports 104 and 105) read it into a CSubtitleCache.
//
// A line holds at most 132 characters (a longer one is read as several lines); leading blanks and tabs are
// skipped; empty lines, lines starting with ";" and lines that do not start with "SUBTITLE" (any case) are
// ignored. After the keyword the tokens, split at blanks, tabs, ";", "," and "=", are the time code
// "HH:MM:SS:FF" (at least 11 characters, only the first 11 used), and optionally the image name with its x
// (pairs of pixels from the left) and y (video line of the image's first line). An image name is a path
// inside the cue list's folder: one that is absolute or climbs out with ".." is a syntax error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CByteSource;
class IReporter;

struct UsfCue {
  uint8_t nHours = 0, nMinutes = 0, nSeconds = 0, nFrames = 0;
  std::string strImageName;  // empty for a clear cue
  std::string strImagePath;  // cue list folder + name
  uint16_t nWidth = 0, nHeight = 0;  // from the image's header
  uint16_t x = 0, y = 0;
  std::string strPngName;    // image file title + ".png"
  std::string strPngPath;    // XML folder + PNG name

  bool HasImage() const { return !strImageName.empty(); }
};

class CSubtitleCache {
public:
  std::vector<UsfCue> cues;  // in file order
  void Clear() { cues.clear(); }
};

class CUsfFile {
public:
  enum : int { kOk = 0, kCannotOpen = 1, kReadError = 2, kSyntaxError = 3, kOutOfMemory = 4 };
  static constexpr size_t kMaxLineChars = 132;
  static constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;

  // Reads the cue list at `path` into the cache (emptied first) and counts its cues. On any error the cache
  // is empty and the reporter, when given, says why: the file, and the line of a syntax error.
  static int Read(const std::string& path, CSubtitleCache& cache, int& nCount, IReporter* pReporter = nullptr);
  // The same on the cue list's bytes; image paths are made inside `folder` (with or without its slash). An
  // image name that leaves the folder is a syntax error, and *pOutsideName (when given) is that name; *pLine
  // (when given) is the line (from 1) of a syntax error.
  static int Read(CByteSource& source, const std::string& folder, CSubtitleCache& cache, int& nCount,
                  std::string* pOutsideName = nullptr, int* pLine = nullptr);

  // The folder part of a path with its slash ("" for a bare name), and the file name.
  static std::string FolderOf(const std::string& path);
  static std::string FileNameOf(const std::string& path);
  // TRUE for an image name that stays inside the cue list's folder ("\" counts as a separator).
  static bool IsContainedName(std::string_view name);

private:
  static int ParseLine(std::string_view line, const std::string& folder, CSubtitleCache& cache,
                       std::string* pOutsideName);
};
