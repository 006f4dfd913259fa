// The file name an untitled document is auto-saved under: the user's documents folder, "Untitled", the local
// date and time as "%m%d%Y%H%M%S" and ".cap".
#pragma once

#include <ctime>
#include <string>

// Empty when the home folder holds no "Documents" or "My Documents" folder (letter case ignored); the caller
// then does not save.
void MakeDefaultDocumentName(std::string& strOut);
// The same for a given home folder and time (for tests and callers with their own clock).
void MakeDefaultDocumentName(const std::string& strHome, std::time_t now, std::string& strOut);
