// IMSC 1.0 text captions (export 110, *.ttml): the current program as a TTML document of the IMSC 1.0 text
// profile laid out like CEA-608 captions. Each row is placed on the 32-column, 15-row caption grid and its
// grid position becomes a region in percent of the video frame (the 4:3 or 16:9 safe area). Pop-on and
// paint-on rows are paragraphs with regions of their own; roll-up rows share a division whose region is the
// roll-up window, their ends following the lines as they scroll away. The regions come before the body but
// are known only once it is written: the body goes to a private file in the temporary folder as it is made
// and is copied behind the head and its regions.
#pragma once

#include <string>
#include <vector>

#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CQuilloDoc;
struct ExportOptions;

extern const FormatFunctions g_ImscTextFunctions;  // 110 (its reader is the timed-text importer)

class CImsc {
public:
  // 0, or kErrFormatNoRows for a program without rows (the sink then holds the head).
  int ExportCaption(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);

  static int Write(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);

private:
  // The region of a kind (0 pop-on, 1 paint-on, 2 to 4 roll-up) with these attributes: its number, added
  // with the next number when new.
  int GetRegionId(int nKind, const std::string& strAttributes);
  static std::string RegionName(int nKind, int nNumber);

  struct Region {
    int nKind;
    int nNumber;
    std::string strAttributes;
  };
  std::vector<Region> m_regions;
  int m_nNextRegion = 1;
};
