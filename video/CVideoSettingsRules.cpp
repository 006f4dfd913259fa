// The video settings dialog's rules.
#include "video/CVideoSettingsRules.h"

#include "document/CTimecode.h"
#include "formats/common/MediaRateWindow.h"
#include "video/CVideoCtrl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Holds the decisions of the video settings dialog as functions on plain values, with the file
// check and the scanners passed in as callbacks. ApplyGivenPath fills the values for a movie, and
// CheckOk cleans and tests them, returning text to show or nothing. ScanTimecode only reports what
// it found; AcceptScan writes that into the values. ChooseMovieRate likewise returns a choice and
// changes no settings. The small helpers at the top let paths be compared without folders or
// letter case.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string FileName(const std::string& p) {
  const size_t at = p.find_last_of("/\\");
  return at == std::string::npos ? p : p.substr(at + 1);
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  // Without this return an all-blank string would reach substr with npos as its start, which
  // throws.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

bool CVideoSettingsRules::ExtensionSelectsQuickTime(const std::string& strPath) {
  // The folder is dropped first, so a dot in a folder name is not taken for an extension:
  // "a.mov/clip" has none.
  const std::string name = Lower(FileName(strPath));
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot);
  return ext == ".mov" || ext == ".mp4" || ext == ".m4v";
}

void CVideoSettingsRules::ApplyGivenPath(VideoSettingsValues& v, const std::string& strGiven, bool bOpenMovie) {
  if (!strGiven.empty()) v.strFile = strGiven;
  if (!strGiven.empty() || bOpenMovie) {
    v.bPlaybackFromDisk = true;
    v.bPlayDuringAutoSync = true;
    v.bReaderFollowsVideo = true;
  }
  if (!strGiven.empty() && ExtensionSelectsQuickTime(strGiven)) {
    v.bQuickTime = true;
    // EngineIndex looks at this flag first, so leaving it set would still select engine 2.
    v.bMediaFoundation = false;
  }
}

bool CVideoSettingsRules::NewFileClearsShotChanges(const std::string& strPrevious, const std::string& strNew) {
  // "/a/Clip.MOV" and "/b/clip.mov" count as the same movie and keep the shot changes.
  return Lower(FileName(strPrevious)) != Lower(FileName(strNew));
}

std::string CVideoSettingsRules::CheckOk(VideoSettingsValues& v, const std::function<bool(const std::string&)>& fileExists) {
  v.strFile = Trim(v.strFile);
  // With playback from disk off neither the file nor the offset is checked, so a bad offset does
  // not block closing.
  if (!v.bPlaybackFromDisk) return {};
  if (v.strFile.empty()) {
    v.bPlaybackFromDisk = false;
    return {};
  }
  if (!fileExists(v.strFile)) return std::string(VideoErrorText(kVideoErrNotFound)) + "\n\n" + v.strFile;
  // The offset is a time code of the 30-frame mode whatever the file's mode.
  if (!CTimecode::IsValidText(v.strOffset, 0)) return "Error! Invalid time code ofset.";
  return {};
}

TimecodeScanResult CVideoSettingsRules::ScanTimecode(const std::string& strFile, const TimecodeScanners& s) {
  TimecodeScanResult r;
  std::string text;
  int mode = 0;
  // A scanner that is not set counts as failing with 1. For the MPEG scanner that is neither 2 nor
  // 4, so only the media scanner follows.
  auto call = [&](const TimecodeScanners::Scan& f) { return f ? f(strFile, &text, &mode) : 1; };
  int last = call(s.mpeg);
  bool found = last == 0;
  if (!found) {
    // Codes 2 and 4 send the file through the other scanners in turn until one returns 0; other
    // failures go straight to the media scanner.
    if (last == 2 || last == 4) {
      for (const TimecodeScanners::Scan* f : {&s.dv, &s.wmv, &s.quickTime, &s.media}) {
        last = call(*f);
        if (last == 0) {
          found = true;
          break;
        }
      }
    } else {
      last = call(s.media);
      found = last == 0;
    }
  }
  if (!found) {
    r.strMessage = "Error: the scan for time code information failed.\r\n\r\n"
                   "No time code information could be retrieved from this video file.";
    return r;
  }
  r.bFound = true;
  r.strText = text;
  r.nMode = mode;
  // Mode 0 and unlisted values are named as 30 fps non-drop.
  const char* modeText = mode == 1   ? "NTSC Drop Frame (29.97 fps)"
                         : mode == 2 ? "PAL (25 fps)"
                         : mode == 3 ? "FILM (24 fps)"
                                     : "NTSC Non-Drop Frame (30 fps)";
  r.strMessage = "The following time code information was retrieved from this file:\r\n\r\nTime code offset = " + text +
                 " (first time code value in file)\r\nTime code mode = " + modeText +
                 "\r\n\r\nDo you want Quillora to use these time code settings for this file?";
  return r;
}

void CVideoSettingsRules::AcceptScan(VideoSettingsValues& v, const TimecodeScanResult& r) {
  if (!r.bFound) return;
  v.bReaderFollowsVideo = true;
  v.bOffsetEnabled = true;
  v.strOffset = r.strText;
  v.nFileTimecodeMode = r.nMode;
}

MovieRateChoice CVideoSettingsRules::ChooseMovieRate(const std::string& strFile, const MovieRateReading& r) {
  MovieRateChoice c;
  const std::string kept = " Frame rate and File TC mode in VTR Control > Video Properties are left as they were: set them "
                           "there by hand. The captions and their times are unchanged.";
  char fps[32];
  std::snprintf(fps, sizeof fps, "%.3f", r.dFramesPerSecond);
  // Written as a negation so that NaN fails too; infinity needs the second test. Both must be
  // turned away before llround makes an integer of the rate.
  if (!(r.dFramesPerSecond > 0) || !std::isfinite(r.dFramesPerSecond)) {
    c.strMessage = "The frame rate of " + strFile + " cannot be told from the file." + kept;
    return c;
  }
  if (r.bVariable) {
    c.strMessage = "The frames of " + strFile + " come at a varying rate (" + fps +
                   " frames a second on average), which no time code counts evenly; its frames are numbered one by one." +
                   kept;
    return c;
  }
  MediaFileInfo info;
  // The rate is passed in thousandths: 30000/1001 becomes 29970 over 1000.
  info.nRateNumerator = static_cast<int>(std::llround(r.dFramesPerSecond * 1000.0));
  info.nRateDenominator = 1000;
  info.bDropFrame = r.bTimecodeDropFrame;
  int index = 0, mode = 0;
  bool halved = false;
  if (!MediaRateWindow(info, index, mode, halved)) {
    c.strMessage = "The movie " + strFile + " runs at " + fps +
                   " frames a second, which is none of the rates a time code counts (23.976, 24, 25, 29.97, 30, 50, "
                   "59.94, 60)." + kept;
    return c;
  }
  // The rate fields are taken even when the drop-frame test below objects; that only withholds the
  // document mode.
  c.bTaken = true;
  c.nFrameRateIndex = index;
  c.nFileTimecodeMode = mode;
  c.bDocumentMode = true;
  // Drop frame counts 29.97 and 59.94 frames a second only: a movie at another rate whose own time code says
  // drop frame disagrees with itself. The pictures are what the player counts, so their rate is taken.
  if (r.bTimecodeDropFrame && index != 1 && index != 6) {
    // A 25 fps movie marked drop frame, index 2, lands here; indexes 1 and 6 are 29.97 and 59.94.
    c.bDocumentMode = false;
    c.strMessage = "The time code in " + strFile + " counts 29.97 frames a second drop frame, but its pictures run at " +
                   fps + " frames a second. The picture rate is taken for Frame rate and File TC mode; the time code " +
                   "in the file is not used, and the document's time-code mode is left as it was.";
  }
  return c;
}
