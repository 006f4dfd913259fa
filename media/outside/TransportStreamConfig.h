// The text configuration of a transport-stream remux: the template an operator gives (sections "Transport*",
// "Program1*", "Video1$", "Audio1$", "Audio2$" with "Name = value" lines), the configuration written from a
// stream description or from that template, and the remux plan read back from a configuration's Rate,
// ProgramNumber, PMTPID, PCRPID and PID lines.
#pragma once

#include <string>
#include <vector>

#include "media/outside/TransportStreamMux.h"

enum TransportConfigResult : int {
  TsConfig_Ok = 0,
  TsConfig_NotOpened = 50,
  TsConfig_Empty = 51,
  TsConfig_NoFileLine = 52,  // a required section lacks its "File = " line
  TsConfig_NotNumber = 60,   // a number line holds something else
};

class CTransportStreamConfig {
public:
  // Reads a template: every line, and the first "File = " line of the sections "Transport*", "Video1$",
  // "Audio1$" and "Audio2$"; the first three must have one. A TransportConfigResult.
  int ReadTemplate(const std::string& strPath, std::string* pWhy = nullptr);
  // Reads template lines already in memory (as ReadTemplate after the file is read).
  int SetTemplateLines(std::vector<std::string> lines);
  bool HasTemplate() const { return !m_lines.empty(); }

  // The configuration text: the template with its File lines replaced by the paths, or, without a template,
  // the sections written from the description.
  std::string BuildConfig(const TransportStreamInfo& info, const std::string& strOutput, const std::string& strVideo,
                          const std::string& strAudio, const std::string& strAudio2, bool bUseTemplate) const;

  // The remux plan of a configuration text: rate, program, PMT and PCR PIDs, the Video1 PID and the Audio1 and
  // Audio2 PIDs as output PIDs (the input PIDs are the caller's). Descriptor lines go to plan.unplaced.
  static int ParsePlan(const std::string& strConfig, TransportRemuxPlan& plan, std::string* pBadLine = nullptr);

  // A PID or number as the settings and configurations write it: decimal or "0x" hexadecimal, nothing else
  // around it but blanks. FALSE when it is not such a number or above 0x7FFFFFFF.
  static bool ParseNumber(const std::string& strText, int& nValue);

private:
  std::vector<std::string> m_lines;
  int m_nTransportFile = -1, m_nVideoFile = -1, m_nAudioFile = -1, m_nAudio2File = -1;
};
