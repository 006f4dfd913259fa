// The captions-only MXF an editing system's AAF generator turns into an AAF file (exports 73, 74, 94): the
// template's header metadata with new package identifiers, dates, time code, rates, durations and package
// name; a body of one SMPTE 436M ANC element per frame carrying the frame's CDP; a footer with index table
// segments of at most 300 entries and a random index pack. The outside generator "QoAafGen" in the program
// folder then writes the AAF file.
//
// Every size is known before the first byte is written (the sets that change size are patched first), so the
// file is written once, front to back; the body and the index entries are streamed through work files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/mxf/MxfKlv.h"

struct AfdChoice;

class CCaptionCache;
class IReporter;
struct CaptionEmbedSettings;

struct AvidMxfRequest {
  const CCaptionCache* pCache = nullptr;  // the captions (73, 94), when no KWV file is given
  const CaptionEmbedSettings* pSettings = nullptr;
  std::string strKwvPath;                 // 74: the CDPs of a KWV file, frame by frame
  int nDocMode = 0;                       // the document's time-code mode (a KWV file's own counts for it)
  std::string strStart, strEnd;           // the export range ("hh:mm:ss:ff"; a KWV file's first and last CDP)
  int nFrameRate = 1;                     // VideoFrameRate index (a KWV file's own counts for it)
  int nAafMode = 0;                       // 0 interlaced (wrapping 1), else progressive (wrapping 4)
  std::string strPackageName;             // the material package's name
  int64_t nNowSeconds = 0;                // seconds since 1970: the dates and the identifiers' time
  int64_t nUptimeSeconds = 0;             // seconds since the system started (identifier bytes 21, 22)
  std::function<void(uint8_t*)> newUid;   // 16 bytes of a new identifier
  // The AFD question, asked before the body is built (nothing preset: the captions-only file has no source).
  // Null: no AFD goes in.
  std::function<void(AfdChoice&)> chooseAfd;
};

// Writes the captions-only MXF from the template to strMxfPath (work files go beside it). 0, or 200 (the
// template, the range or a write failed), 203 (the KWV file cannot be read) or 207; the message went to the
// reporter.
int WriteAvidCaptionsMxf(IMxfInput& tmpl, const std::string& strTemplatePath, const AvidMxfRequest& req,
                         const std::string& strMxfPath, IReporter& reporter);

// Reads and checks a template and patches its header metadata as an export would: 0, or 1 the walk failed,
// 2 it is no prototype (partitions, KLV counts, header pack key), 3 to 5 the header, body or footer could not
// be read, 6 no index table segment in the footer.
int CheckAvidTemplate(IMxfInput& tmpl);

// Runs the generator with the argument vector {tool, MXF, AAF} and waits for it; FALSE when it could not be
// started. Its exit status is not used: the AAF file's existence is the result.
bool RunAafGenerator(const std::string& strTool, const std::string& strMxf, const std::string& strAaf);

// The three package identifiers of one export (32-byte UMIDs sharing bytes 0 to 22; byte 23 the program's
// counter n, n + 1, n + 2, which then grows by 3, wrapping at 256).
void MakePackageUmids(int64_t nNowSeconds, int64_t nUptimeSeconds, uint8_t ids[3][32]);
// The counter byte the next export starts at (tests set it).
uint8_t& AvidUmidCounter();

// The numerator and denominator of a VideoFrameRate index (FALSE for an unknown index).
bool EditRateOfFrameRate(int nRate, uint32_t& nNum, uint32_t& nDen);

// TRUE when the path's extension is ".aaf" in any letter case.
bool HasAafExtension(const std::string& strPath);
