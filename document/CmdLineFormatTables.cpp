// The import and export format tables and their look-ups.
#include "document/CmdLineFormatTables.h"

#include "document/CmdLineFormatRows.inc"

namespace {

// Both tables are searched from the top and the first match wins, so a repeated id gives its
// earlier row. The pointer look-ups build on the index look-ups and turn -1 into null.
int FindFirst(const CmdLineFormatRow* rows, int nRows, int nFormatId) {
  for (int i = 0; i < nRows; ++i)
    if (rows[i].nFormatId == nFormatId) return i;
  return -1;
}

}  // namespace

int FindImportFormatRow(int nFormatId) {
  return FindFirst(CmdLineImportFormatTable, kCmdLineImportFormatRows, nFormatId);
}

int FindExportFormatIndex(int nFormatId) {
  return FindFirst(CmdLineExportFormatTable, kCmdLineExportFormatRows, nFormatId);
}

const CmdLineFormatRow* FindCmdLineImportFormat(int nFormatId) {
  int i = FindImportFormatRow(nFormatId);
  // Points into the constant table, so the caller never frees it.
  return i < 0 ? nullptr : &CmdLineImportFormatTable[i];
}

const CmdLineFormatRow* FindCmdLineExportFormat(int nFormatId) {
  int i = FindExportFormatIndex(nFormatId);
  return i < 0 ? nullptr : &CmdLineExportFormatTable[i];
}
