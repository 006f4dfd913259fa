// TAB-separated subtitle text scripts of DVD authoring systems, one line per caption row with its start
// and stop: Sonic Solutions text (format 20, read and written; 34 the Producer variant with indented
// continuation lines, written), DVD Studio Pro text (31, "<P>" between lines) and Encore text (35, written).
// The writers run the text exporter with the options of each script for the run.
#pragma once

#include "formats/common/FormatDescriptor.h"

class CByteSource;
class CByteSink;
class CQuilloDoc;

enum SonicTextFormatId : int {
  SonicFormat_Text = 20,
  SonicFormat_DvdStudioPro = 31,
  SonicFormat_Producer = 34,
  SonicFormat_Encore = 35,
};

extern const FormatFunctions g_SonicTextFunctions;
extern const FormatFunctions g_SonicProducerFunctions;
extern const FormatFunctions g_DvdStudioProTextFunctions;
extern const FormatFunctions g_EncoreTextFunctions;

// Readers of 20 and 31: every cue into the current program. 0 in every case.
int LoadSonicText(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx);
int LoadDvdStudioProText(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx);
// Writers of 20, 34, 31 and 35: the text exporter's result. The options record is not changed.
int SaveSonicTextScript(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                        int nFormatId);

// The notice an Encore export shows after the file was written.
extern const char* const kEncoreNotice;
