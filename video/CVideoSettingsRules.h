// The rules of the video settings dialog that hold without its window: the values it edits, how they are
// loaded for a given or a dropped movie, the engine an extension selects, the checks of OK, whether the
// shot changes go with a new file, the enabling of its controls, and the time-code scan chain.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct VideoSettingsValues {
  std::string strFile;             // playback file
  std::string strOffset = "00:00:00:00";
  bool bPlaybackFromDisk = false;
  bool bPlayDuringAutoSync = false;
  bool bReaderFollowsVideo = false;  // check box 1541
  bool bUseFileTimecodes = false;    // check box 1545
  bool bOffsetEnabled = false;
  bool bQuickTime = false;
  bool bMediaFoundation = false;
  int nFrameRateIndex = 1;
  int nFileTimecodeMode = 0;
  // The engine radio buttons: 0 DirectShow, 1 QuickTime, 2 Media Foundation.
  int EngineIndex() const { return bMediaFoundation ? 2 : bQuickTime ? 1 : 0; }
  void SetEngineIndex(int n) {
    bQuickTime = n == 1;
    bMediaFoundation = n == 2;
  }
};

// The time-code scanners of the movie files; each returns 0 when it found a time code (then in *pText
// and *pMode), another value otherwise (the MPEG scanner: 2 not MPEG-2 video, 4 end of file first).
struct TimecodeScanners {
  using Scan = std::function<int(const std::string& file, std::string* pText, int* pMode)>;
  Scan mpeg, dv, wmv, quickTime, media;
};

struct TimecodeScanResult {
  bool bFound = false;
  std::string strText;
  int nMode = 0;
  std::string strMessage;  // the question (found) or the error message
};

// What a movie says of its rate: the video stream's frames a second (0: not known), whether its frames come
// at a varying rate, and whether its own time code (a time-code track, GOP or SEI time code) counts drop frame.
struct MovieRateReading {
  double dFramesPerSecond = 0;
  bool bVariable = false;
  bool bTimecodeDropFrame = false;
};

// The fields a movie's rate sets: the frame-rate index (0 30, 1 29.97, 2 25, 3 24, 4 23.976, 5 50, 6 59.94,
// 7 60) and the file's time-code mode (0 30 non-drop, 1 29.97 drop, 2 25, 3 24). bTaken FALSE: the fields
// stay as they are. bDocumentMode: the document may be asked to count in that mode too (not when the movie's
// own time code disagrees with its pictures). strMessage: what the user is told (empty: nothing).
struct MovieRateChoice {
  bool bTaken = false;
  int nFrameRateIndex = 1;
  int nFileTimecodeMode = 0;
  bool bDocumentMode = false;
  std::string strMessage;
};

class CVideoSettingsRules {
public:
  // .mov, .mp4 and .m4v in any letter case.
  static bool ExtensionSelectsQuickTime(const std::string& strPath);
  // Loading for the dialog: a given (dropped) path switches on playback from disk, playing during AutoSync
  // and the reader following the video, and selects QuickTime by its extension; bOpenMovie does the same
  // three switches without a path.
  static void ApplyGivenPath(VideoSettingsValues& v, const std::string& strGiven, bool bOpenMovie);
  // The shot changes are cleared when the file name and extension differ (letter case ignored).
  static bool NewFileClearsShotChanges(const std::string& strPrevious, const std::string& strNew);
  // OK's checks: empty when the dialog may close, else the message to show. An empty file switches
  // playback from disk off; the file is trimmed.
  static std::string CheckOk(VideoSettingsValues& v, const std::function<bool(const std::string&)>& fileExists);
  // Enabling: the scan button, check box 1545, the offset group and the offset field.
  static bool ScanEnabled(const VideoSettingsValues& v) { return !v.bUseFileTimecodes; }
  static bool UseFileTimecodesEnabled(const VideoSettingsValues& v) { return v.bReaderFollowsVideo; }
  static bool OffsetGroupEnabled(const VideoSettingsValues& v) { return !(v.bReaderFollowsVideo && v.bUseFileTimecodes); }
  static bool OffsetFieldEnabled(const VideoSettingsValues& v) { return v.bOffsetEnabled && OffsetGroupEnabled(v); }
  // The scan chain of the "Scan playback file" button.
  static TimecodeScanResult ScanTimecode(const std::string& strFile, const TimecodeScanners& s);
  // Applies a scan's answer Yes.
  static void AcceptScan(VideoSettingsValues& v, const TimecodeScanResult& r);
  // The frame rate and time-code mode a movie's reading gives (strFile names it in the messages).
  static MovieRateChoice ChooseMovieRate(const std::string& strFile, const MovieRateReading& r);
};
