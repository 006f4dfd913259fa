// The program's string table: message, progress and error-id texts by id (app/resources/StringTable.inc, the
// shell's strings in app/resources/ShellStrings.inc and the commands' tips in ui/core/Commands.inc).
#pragma once

#include <string>
#include <vector>

#include "ui/core/StringTable.h"

// The text of a string id, or null when the table has no such string.
const char* LoadStringText(int nId);

// Every entry of both lists in one table ascending by id (what the window layer installs).
const std::vector<StringEntry>& GetStringTableEntries();

// The text of the general error box: "Error: <id>\n\n" followed by the id's text, or by
// "Unknown error: <id>" when the table has none.
std::string FormatErrorCode(int nId);
