// The rules of the first-frame time code and time-code mode questions.
#include "ui/core/TimecodeChoices.h"

// Settles the time code of a first frame and supplies the label texts of the mode question. The
// caller fills in the file and settings times and the check function, then InitChoice preselects
// the file before the settings before typing. Accept turns the current choice into m_strStartTime
// and sets m_bChosen. The functions of the mode class only map numbers to texts.
void CTimeCodeOffsetChoice::InitChoice() {
  m_nChoice = m_bHaveFileTime ? kFromFile : m_bHaveSettingsTime ? kFromSettings : kManual;
  m_strFileShown = m_bHaveFileTime ? m_strFileTime : std::string();
  m_strSettingsShown = m_bHaveSettingsTime ? m_strSettingsTime : std::string();
  m_strManual = "00:00:00:00";
}

bool CTimeCodeOffsetChoice::Accept(std::string& message) {
  switch (m_nChoice) {
    // The file and settings times are taken as given; only the typed text is checked.
    case kFromFile: m_strStartTime = m_strFileTime; break;
    case kFromSettings: m_strStartTime = m_strSettingsTime; break;
    case kManual:
      // A missing check function rejects the text too. Returning here leaves m_strStartTime and
      // m_bChosen as they were.
      if (!m_checkTimecode || !m_checkTimecode(m_strManual)) {
        message = "Error! Invalid time code offset.";
        return false;
      }
      m_strStartTime = m_strManual;
      break;
    default: m_strStartTime = "00:00:00:00"; break;
  }
  m_bChosen = true;
  return true;
}

std::string CTimeCodeModeChoice::RateName(int n, bool bNotPresent) {
  static const char* const names[] = {"30 fps",    "29.97 fps", "25 fps",    "24 fps",
                                      "23.98 fps", "50 fps",    "59.94 fps", "60 fps"};
  // For -1 the document's label reads "29.97 fps" and the file's label "Not Present".
  if (n >= 0 && n < 8) return names[n];
  return bNotPresent ? "Not Present" : names[1];
}

// Mode 1 has no case of its own: it shares the drop-frame text with unknown numbers.
std::string CTimeCodeModeChoice::ModeName(int n) {
  switch (n) {
    case 0: return "NTSC Non-Drop (30 fps)";
    case 2: return "PAL (25 fps)";
    case 3: return "FILM (24 fps)";
    default: return "NTSC Drop-Frame (29.97 fps)";
  }
}

std::string CTimeCodeModeChoice::DocModeLabel() const { return ModeName(m_nDocMode >= 0 && m_nDocMode <= 3 ? m_nDocMode : 1); }

std::string CTimeCodeModeChoice::FileDropLabel() const {
  switch (m_nFileDrop) {
    case 0: return "nonDrop";
    case 1: return "dropNTSC";
    case 2: return "dropPAL";
    default: return "Not Present";
  }
}
