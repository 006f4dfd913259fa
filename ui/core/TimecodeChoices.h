// The rules of the two time-code questions that importers and exporters of media files ask: the time code of
// a video file's first frame (zero, from the file, from the video settings or typed), and the time-code mode
// and frame rate of a file whose header names one, with an optional conversion after the import. The Qt
// dialogs (ui/qt/CTimeCodeChoiceDlgs.h) show these; callers set and read the members.
#pragma once

#include <functional>
#include <string>

class CTimeCodeOffsetChoice {
public:
  enum { kZero = 0, kFromFile = 1, kFromSettings = 2, kManual = 3 };
  int m_nChoice = -1;
  std::string m_strManual;
  std::string m_strFileShown, m_strSettingsShown;
  bool m_bHaveFileTime = false;
  std::string m_strFileTime;
  bool m_bHaveSettingsTime = false;
  std::string m_strSettingsTime;
  // Validates a typed time code in the caller's time-code mode (the caller gives its time-code check).
  std::function<bool(const std::string&)> m_checkTimecode;
  bool m_bChosen = false;
  std::string m_strStartTime;

  // The first choice and the shown texts.
  void InitChoice();
  bool FileChoiceEnabled() const { return m_bHaveFileTime; }
  bool SettingsChoiceEnabled() const { return m_bHaveSettingsTime; }
  bool ManualEnabled() const { return m_nChoice == kManual; }
  // OK: FALSE with the message when the typed time code is not valid (the dialog stays open).
  bool Accept(std::string& message);
};

class CTimeCodeModeChoice {
public:
  int m_nDocMode = -1;
  int m_nDocRate = -1;
  int m_nFileRate = -1;
  int m_nFileDrop = -1;
  int m_nImportMode = -1;
  int m_nImportRate = -1;
  bool m_bConvert = false;
  int m_nConvertMode = -1;

  // The name of a frame-rate index ("29.97 fps" for values outside 0..7 unless bNotPresent).
  static std::string RateName(int nRate, bool bNotPresent = false);
  static std::string ModeName(int nMode);  // "NTSC Non-Drop (30 fps)" ...
  std::string DocModeLabel() const;
  std::string DocRateLabel() const { return RateName(m_nDocRate); }
  std::string FileRateLabel() const { return RateName(m_nFileRate, true); }
  std::string FileDropLabel() const;
  bool ConvertModeEnabled() const { return m_bConvert; }
};
