// The text (13) and RTF (7) import fuzz targets: the first bytes pick the record layout, the fields, the text
// encoding and the line breaking, as the import wizard's pages would.
#pragma once

#include "FuzzImport.h"

inline int FuzzTextImport(int nFormatId, const uint8_t* data, size_t size) {
  CFuzzInput in(data, size);
  const uint8_t layout = in.Byte(), breaking = in.Byte();
  ImportOptions options;
  options.AsciiFileType = layout & 3;
  options.AsciiFields = (layout >> 2) % 5;
  options.AsciiImportMode = (layout >> 5) & 3;
  options.AsciiImportUseBom = (layout >> 7) & 1;
  options.BreakOptions = breaking & 0x7F;
  options.StripCRLF = breaking >> 7;
  options.CharsPerLine = 1 + in.Byte() % 64;
  options.LinesPerCell = 1 + in.Byte() % 8;
  CQuilloDoc doc;
  FuzzRead(nFormatId, in.Rest(), options, doc);
  return 0;
}
