// CC4 trigger list import (id 83): the command-line option CC4Triggers holds "time, text, time, text, ..."
// (texts normally in double quotes, which are dropped); each trigger becomes a small CEA-608 pop-on caption on
// CC4. A time that begins with "-" is an offset back from the start of the MPEG stream that the MPEG-2
// exports (ExportType 51 or 52, UseManzanita, ExportInFile) identify through the media layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CQuilloDoc;
struct ImportOptions;

extern const FormatFunctions g_Cc4TriggerFunctions;

class CCc4TriggerList {
public:
  // Import results: the list is malformed (batch exit code 8), the MPEG stream identification is not found
  // (302); any other failure is kErrImportFailed (100).
  static constexpr int kErrBadList = 9994;
  static constexpr int kErrNoMpegId = 9995;

  struct Trigger {
    std::string strTime;  // as given, "-" included
    std::string strText;  // double quotes dropped
  };
  // Splits the list into pairs at every ","; a missing last text reads as empty.
  static std::vector<Trigger> Split(std::string_view list);
  // The caption bytes of one trigger (no parity, field 2).
  static std::vector<uint8_t> CaptionBytes(std::string_view text);

  // Decodes the list (ImportOptions::ImportFile holds it) into the current program, whose channel becomes
  // CC4. 0 or an import result above.
  static int Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
};
