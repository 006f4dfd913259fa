// The string table by id. The program installs its table (app/resources) once at start; every layer above
// the document looks texts up here. A command's string holds its status-bar prompt and, after a line break,
// its tool tip ("Opens a document\nOpen").
#pragma once

#include <cstddef>
#include <string>

struct StringEntry {
  int nId;
  const char* pszText;
};

// The table must be ascending by id and live for the run.
void InstallStringTable(const StringEntry* pEntries, size_t nCount);
// Null when the table has no such string.
const char* FindStringText(int nId);
// The text, or empty.
std::string LoadUiString(int nId);
// The status-bar prompt of a command (before the first line break) and its tool tip (after it).
std::string GetCommandPrompt(int nId);
std::string GetCommandToolTip(int nId);
