// The folders the program works with: its own folder, the user's home and documents folders, the per-user
// state folder that holds the application log, and the temporary folder.
#pragma once

#include <string>

// The folder of the running program (no trailing slash).
std::string GetRunningProgramFolder();
// The installation folder: the "ExePath" setting when it is not empty, else the running program's folder.
std::string GetProgramFolder(const std::string& strExePath);
// The user's home folder ($HOME).
std::string GetUserProfileFolder();
// The user's documents folder: $XDG_DOCUMENTS_DIR when set, else the first folder of the home folder named
// "Documents" or "My Documents" (letter case ignored); empty when there is none.
std::string GetUserDocumentsFolder();
// The per-user state folder that stands in for the shared documents folder: $XDG_STATE_HOME/quillora or
// ~/.local/state/quillora (not created here).
std::string GetStateFolder();
// The system's temporary folder: $TMPDIR when set, else /tmp.
std::string GetSystemTempFolder();
// Creates a folder and its parents; TRUE when it exists afterwards.
bool EnsureFolder(const std::string& strFolder);
