// The caption writer into MXF OP1a video: a copy of the source with one SMPTE 436M ANC element of CDPs added
// to every content package, the header metadata announcing the data track, and every position and count the
// file states about itself measured in the new file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/mxf/MxfKlv.h"

struct AfdChoice;
class CCaptionCache;
class CTeletextCache;
class IReporter;
struct CaptionEmbedSettings;

// Results besides 0: the job results of the MXF exports.
enum MxfExportResult : int {
  kMxfExportInputOpen = 203,  // the source could not be opened
  kMxfExportUnsupported = 204,
  kMxfExportMemory = 207,
  kMxfExportWrite = 209,
  kMxfExportCancelled = -2,   // the operator answered Yes to "Abort Encode Captions into MXF file ?"
};

struct MxfExportRequest {
  std::string strSource;                // for messages
  const CCaptionCache* pCache = nullptr;
  const CaptionEmbedSettings* pSettings = nullptr;
  // Teletext (OP-47) instead of CDPs: the pages and the teletext export settings.
  const CTeletextCache* pTeletext = nullptr;
  int nTeletextPage = 888;  // 100 to 899; any other page is written as 888
  int nTeletextVancLineF1 = 12, nTeletextVancLineF2 = 575;
  int nTeletextVbiLineF1 = 0, nTeletextVbiLineF2 = 335;
  int nTeletextFillerType = 0, nTeletextNationalOption = 0;
  int nDocMode = 0;                     // the document's time-code mode: the caption and teletext pages count in it
  // A KWV file's packets frame by frame instead (its own time-code mode then counts).
  std::string strKwvPath;
  bool bUseStart = false;
  std::string strStart;                 // "hh:mm:ss:ff": the first frame's time code (else the file's)
  int64_t nNowSeconds = 0;              // the modification date of the Identification set
  std::function<void(uint8_t*)> newUid; // 16 bytes of a new identifier
  bool bAcceptCdci = false;             // a CDCI picture descriptor serves for the MPEG one (DV sources)
  // The AFD question, asked once the source is scanned (not for a KWV source): given whether the source
  // carries AFD and its first byte, it answers whether AFD goes into every frame and which. Null: none goes in
  // (and the source's AFD packets are dropped).
  std::function<void(AfdChoice&)> chooseAfd;
  // The start time-code question, asked before the AFD one: given the file's first time code and the export's
  // mode, strStart holds the proposal and, when it answers TRUE, the chosen start; FALSE ends the export
  // without output (kMxfExportCancelled). Null: the proposal stands.
  std::function<bool(const std::string& strFileTime, int nMode, std::string& strStart)> chooseStart;
};

// Writes the captioned copy of the source into out. 0 or an MxfExportResult (the message went to the reporter).
int ExportMxfCaptions(IMxfInput& in, const MxfExportRequest& req, std::string& out, IReporter& reporter);
// The same written to a file as it goes (a buffer of about 1 MiB and the largest KLV of the source in memory);
// the file is removed on failure.
int ExportMxfCaptionsToFile(IMxfInput& in, const MxfExportRequest& req, const std::string& strPath,
                            IReporter& reporter);

// The ANC packet of a CDP as 8-bit samples: DID 0x61, SDID 0x01, the data count, the CDP and the checksum
// (the low eight bits of the sum of the words from DID on).
std::string BuildCdpAncPacket(const uint8_t* pCdp, size_t nLength);

// The teletext page setting as the writer uses it: the page (888 for one below 100 or above 899), its magazine
// (0 for 8) and its page byte (BCD of the last two digits).
void TeletextPageOf(int nPageSetting, int& nPage, int& nMagazine, int& nPageByte);

// The frame-rate index (VideoFrameRate) of the picture descriptor's rate and layout, -1 when unknown.
int ClassifyMxfVideo(uint32_t nRateNum, uint32_t nRateDen, uint8_t nFrameLayout, uint8_t nSignalStandard);
