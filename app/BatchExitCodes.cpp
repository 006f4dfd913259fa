// Error ids to batch exit codes (see BatchExitCodes.h).
#include "app/BatchExitCodes.h"

#include <iterator>

#include "document/FormatContext.h"
#include "formats/broadcast/CCaptionIncFile.h"
#include "formats/broadcast/CCc4TriggerList.h"
#include "formats/broadcast/CDlpCinema.h"
#include "formats/broadcast/CSccFile.h"
#include "formats/broadcast/KwvCaptionFile.h"
#include "formats/common/IImageSubtitleLayer.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "formats/timedtext/DfxpFile.h"
#include "formats/timedtext/SamiFile.h"
#include "formats/timedtext/WordDocument.h"

namespace {

struct ExitCodeRow {
  int nErrorId;
  BatchPhase phase;
  int nExitCode;
};

// clang-format off
constexpr ExitCodeRow kExitCodes[] = {
    {kErrFormatNotAvailable, BatchPhase::Export, 200},  // no writer for the export type in this build
    {kErrExportFailed,       BatchPhase::Export, 200},  // general export failure
    {kErrFormatOrder,        BatchPhase::Export, 200},  // start times not ascending
    {kErrFormatRowFormat,    BatchPhase::Export, 200},  // a row could not be formatted
    {CSccFile::kErrorExport, BatchPhase::Export, 200},  // the caption device could not be put in file mode
    {CCaptionIncFile::kErrExport, BatchPhase::Export, 200},
    {kErrFormatOutputFile,   BatchPhase::Export, 201},  // the output file could not be created
    {kErrFormatInputFile,    BatchPhase::Export, 203},  // the input file is a folder, a pipe or a device
    {kErrFormatNoRows,       BatchPhase::Export, 205},  // no rows to export
    {kFormatNoOutput,        BatchPhase::Export, 0},    // the export ended quietly: no file, no error
    {kErrSamiZipOpen,        BatchPhase::Export, 200},  // the web package could not be started
    {kErrSamiPlayerOpen,     BatchPhase::Export, 200},  // a file of the web package could not be written
    {kErrSamiSmiOpen,        BatchPhase::Export, 200},
    {kErrSamiDatOpen,        BatchPhase::Export, 200},
    {kErrWordMissing,        BatchPhase::Export, 200},  // no office suite converts Word documents here
    {kErrWordPerfectWrite,   BatchPhase::Export, 200},  // WordPerfect documents are not written
    {kErrWordTempPath,       BatchPhase::Export, 200},  // the conversion's temporary folder was not made
    {kErrMediaNoCaptions,    BatchPhase::Open,   101},  // the media file holds no closed captions
    {CCc4TriggerList::kErrBadList,  BatchPhase::Open, 8},    // the CC4 trigger list is malformed
    {CCc4TriggerList::kErrNoMpegId, BatchPhase::Open, 302},  // the MPEG stream identification is not found
    {kErrDfxpStyleFileOpen,  BatchPhase::Export, 211},  // the DFXP style file could not be opened
    {kErrDfxpStyleFileEmpty, BatchPhase::Export, 212},  // the DFXP style file holds no line
    {kErrMpegInputOpen,      BatchPhase::Export, 203},  // MPEG video: the input video could not be opened
    {kErrMpegNotMpeg,        BatchPhase::Export, 204},  // not MPEG-2 video
    {kErrMpegIndex,          BatchPhase::Export, 204},  // the stream could not be indexed or written
    {kErrMpegTransport,      BatchPhase::Export, 204},  // a transport stream on the elementary stream route
    {kErrMpegNoMemory,       BatchPhase::Export, 207},  // memory exhausted
    {kErrMpegHdExport,       BatchPhase::Export, 501},  // HD video without the HD target
    {kErrMpegCCubeChannel,   BatchPhase::Export, 200},  // field-2 channels refused for C-Cube output
    {kErrMpegHdImport,       BatchPhase::Open,   102},  // HD video read without the HD target
    {kErrMpegNoCaptions,     BatchPhase::Open,   101},  // no user data in the video
    {kErrSubtitleBitmap,     BatchPhase::Export, 200},  // image export: the page bitmap was not made
    {kErrSubtitleScript,     BatchPhase::Export, 201},  // image export: the script file was not created
    {kErrSubtitleNoStart,    BatchPhase::Export, 205},  // image export: no caption with a start time
    {kErrSubtitleFont,       BatchPhase::Export, 215},  // image export: the subtitle font problem
    {kErrSubtitleWriter,     BatchPhase::Export, 200},  // image export: an image or the package failed
    {kErrSubtitleVideoMode,  BatchPhase::Export, 200},  // image export: UHD refused for the id
    {kErrTsConfigWrite,      BatchPhase::Export, 307},  // transport stream: remux configuration not written
    {kErrTsTwoVideos,        BatchPhase::Export, 308},  // transport stream: more than one video stream
    {kErrTsThreeAudios,      BatchPhase::Export, 309},  // transport stream: more than two audio streams
    {kErrTsDemux,            BatchPhase::Export, 311},  // transport stream: video not demultiplexed
    {kErrTsRemux,            BatchPhase::Export, 313},  // transport stream: output not multiplexed
    {kErrTsTemplateOpen,     BatchPhase::Export, 317},  // transport stream: template not opened
    {kErrTsTemplateEmpty,    BatchPhase::Export, 318},  // transport stream: template empty
    {kErrTsTemplateParse,    BatchPhase::Export, 319},  // transport stream: template section without File line
    {kErrTsNotNumber,        BatchPhase::Export, 320},  // transport stream: an id that is not a number
    {kErrDvExportInputOpen,  BatchPhase::Export, 203},  // DV video: the input video could not be opened
    {kErrDvExportFrame,      BatchPhase::Export, 204},  // DV video: a frame could not be buffered (cut input)
    {kErrDvExportMemory,     BatchPhase::Export, 207},  // DV video: the read ring could not be allocated
    {kErrDvExportNotDv,      BatchPhase::Export, 204},  // DV video: the input holds no DV frame
    {kErrUsfNoMemory,        BatchPhase::Export, 207},  // USF conversion: work buffers or subtitle id
    {kErrUsfCueList,         BatchPhase::Export, 204},  // USF conversion: cue list or image header not read
    {kErrUsfXml,             BatchPhase::Export, 202},  // USF conversion: XML document not written
    {kErrUsfImage,           BatchPhase::Export, 200},  // USF conversion: an image not converted, or aborted
};
// clang-format on

}  // namespace

int BatchExitCodeOf(int nErrorId, BatchPhase phase) {
  if (nErrorId == 0) return 0;
  for (const ExitCodeRow& row : kExitCodes)
    if (row.nErrorId == nErrorId && row.phase == phase) return row.nExitCode;
  // Any failure to open the import file is exit code 100.
  if (phase == BatchPhase::Open) return 100;
  return nErrorId;
}

bool IsBatchExitCodeAbove255(int nCode) {
  if (nCode <= 255) return false;
  for (const ExitCodeRow& row : kExitCodes)
    if (row.nExitCode == nCode) return true;
  return false;
}
