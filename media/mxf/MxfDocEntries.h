// The document side of captions in MXF files: the reader of import id 72.
#pragma once

class CQuilloDoc;
struct FormatContext;
struct ImportOptions;

// The captions of the MXF file options.ImportFile into the current program: CDPs through the 608/708
// decoder on the import service, or (service 10 and above) OP-47 packets through the teletext decoder on the
// teletext page. 0, or kErrImportFailed (9511) on any failure or cancel.
int LoadMxfCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
