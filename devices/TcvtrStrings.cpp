// The texts of the time-code reader's and the deck's messages.
#include "devices/TcvtrStrings.h"

// Maps a message id to its fixed English text through a switch, and builds the numbered error-box
// message on top of that lookup. The texts are string literals, so the returned pointer stays
// valid for the whole run and must not be freed or written to. Nothing is stored between calls.
const char* TcvtrStringText(int nId) {
  switch (nId) {
    case IDS_TCR_OPEN_ERROR:
      return "An error occurred opening the time code reader. Check the settings in the properties dialog and "
             "consult the reader's instruction guide.";
    case IDS_TCR_DRIVER_ERROR:
      return "An error occurred opening the time code reader.\n\nThe device is not installed properly. The "
             "setup/installation program that shipped with the reader is unavailable or not installed properly. "
             "Please re-install the device drivers before attempting to open the reader again.";
    case IDS_TCR_NONE_DETECTED:
      return "None Detected!\n\nThe selected time code reader was not found attached to any of the available "
             "ports.\n\nMake sure the time code reader is installed/connected correctly.";
    case IDS_VTR_OPEN_ERROR:
      return "An error occurred opening the VTR device. Check the settings in the properties dialog and consult "
             "the VTR's instruction guide.";
    case IDS_VTR_COMMAND_ERROR:
      return "An error occurred sending the command to the VTR device or the device did not respond properly.\n\n"
             "Make sure the VTR device is connected to the proper communications port.";
    case IDS_TCR_PCI_DRIVER_HINT:
      return "Install the Adrienne Electronics PCI-TC drivers from the board's driver package for Linux, then set "
             "the value \"BoardLibrary\" of the \"TimecodeReader\" settings to the absolute path of the board "
             "library the package installed.";
    case IDS_TCR_FOUND:
      return "Success!\n\nThe time code reader was found at the displayed port/address.";
    // Read by position, the lower row has its one 0 fifth: switch 5 is closed and the other seven
    // are open.
    case IDS_TCR_AEC_BOX_SWITCHES:
      return "Make sure the AEC-Box dip switches are set to the Sony BVU protocol setting shown below:\n\n"
             "SW 1 2 3 4 5 6 7 8\n-------------------------------\n       1 1 1 1 0 1 1 1\n\nWhere 1=Open  0=Close ";
    // An unlisted id still yields a valid pointer; a null here would break the string
    // concatenation in TcvtrErrorBoxText.
    default:
      return "";
  }
}

// The id itself is the number shown, so renumbering a constant changes what users see: 9003 gives
// "Error: 9003", a blank line, then the VTR opening text.
std::string TcvtrErrorBoxText(int nId) {
  return "Error: " + std::to_string(nId) + "\n\n" + TcvtrStringText(nId);
}
