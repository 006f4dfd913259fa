// The program's string table: message, progress and error-id texts by id (app/resources/StringTable.inc).
#pragma once

#include <string>

// The text of a string id, or null when the table has no such string.
const char* LoadStringText(int nId);

// The text of the general error box: "Error: <id>\n\n" followed by the id's text, or by
// "Unknown error: <id>" when the table has none.
std::string FormatErrorCode(int nId);
