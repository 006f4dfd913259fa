// The texts of the time-code reader's and the deck's messages, by string id.
#pragma once

#include <string>

inline constexpr int IDS_TCR_OPEN_ERROR = 9000;
inline constexpr int IDS_TCR_DRIVER_ERROR = 9001;
inline constexpr int IDS_TCR_NONE_DETECTED = 9002;
inline constexpr int IDS_VTR_OPEN_ERROR = 9003;
inline constexpr int IDS_VTR_COMMAND_ERROR = 9004;
inline constexpr int IDS_TCR_FOUND = 8000;
inline constexpr int IDS_TCR_PCI_DRIVER_HINT = 8004;
inline constexpr int IDS_TCR_AEC_BOX_SWITCHES = 198;

// The text of one of the ids above; empty for another id.
const char* TcvtrStringText(int nId);
// "Error: %d\n\n" and the text of the id, as the error box shows it.
std::string TcvtrErrorBoxText(int nId);
