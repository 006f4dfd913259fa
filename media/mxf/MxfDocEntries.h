// The document side of captions in MXF files: the reader of import id 72.
#pragma once

class CByteSink;
class CQuilloDoc;
struct ExportOptions;
struct FormatContext;
struct ImportOptions;

// The captions of the MXF file options.ImportFile into the current program: CDPs through the 608/708
// decoder on the import service, or (service 10 and above) OP-47 packets through the teletext decoder on the
// teletext page. 0, or kErrImportFailed (9511) on any failure or cancel.
int LoadMxfCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
// A captioned copy of the MXF OP1a video options.ExportInputFile into the sink (export id 72 CDPs, 99 the
// packets of the KWV file options.KwvInputFile, 101 OP-47 teletext on the teletext export settings): 0,
// kErrFormatNoRows when the program holds no captions, or the job result (203, 204, 209).
int SaveMxfCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                    const FormatContext& ctx);
// The captions-only AAF (export id 73 the program's captions, 74 the KWV file options.KwvInputFile, 94 the
// SCC file options.ExportInputFile): the MXF built from the program folder's "prototype.mxf" in a private
// work folder beside options.ExportFile, turned into the AAF by the program folder's "QoAafGen", whose bytes
// go into the sink. 0, kErrFormatNoRows, 9511 (the SCC file cannot be read), or the job result (200, 203,
// 207).
int SaveAvidAaf(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                const FormatContext& ctx);
