// The caption import of MXF files: the walk that counts frames and stamps every 436M packet with the time
// code of its content package (see CMxfFile.h).
#include <cstring>

#include "document/CTimecode.h"
#include "media/mxf/CMxfFile.h"
#include "platform/Reporter.h"

namespace {

void Fail(IReporter& reporter, const std::string& text, const std::string& path) {
  const std::string msg = "Error importing MXF file.\n\n" + text + path;
  if (reporter.IsBatchMode())
    reporter.Log(msg);
  else
    reporter.Message(msg, ReportIcon::Error);
}

// The offset of the first header partition pack key in the first 65536 bytes (a run-in may come first), -1
// when none.
int64_t FindHeaderPartition(IMxfInput& in) {
  std::vector<uint8_t> head(65536);
  const size_t n = in.ReadAt(0, head.data(), head.size());
  static const uint8_t kPrefix[14] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                      0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
  for (size_t i = 0; i + 16 <= n; ++i)
    if (head[i] == 0x06 && std::memcmp(&head[i], kPrefix, 14) == 0) return static_cast<int64_t>(i);
  return -1;
}

bool IsCaptionsOnly(const PartitionPack& pack) {
  return pack.labels.size() == 1 &&
         (UlEqual(pack.labels[0].data(), MxfKeys::kLabel436m) || UlEqual(pack.labels[0].data(), MxfKeys::kLabel436mV7));
}

}  // namespace

int CMxfFile::doImportMXFFile(const MxfImportRequest& req, IReporter& reporter) {
  CMxfFileInput in;
  if (!in.Open(req.strPath)) {
    Fail(reporter, "Error opening file.\n\n", req.strPath);
    return -1;
  }
  return ImportFrom(in, req, reporter);
}

int CMxfFile::ImportFrom(IMxfInput& in, const MxfImportRequest& req, IReporter& reporter) {
  const int64_t size = in.Size() > 0 ? in.Size() : 1;
  MxfParseContext ctx;
  InitParseContext(ctx, 1);
  PreScan(ctx, in);
  const bool bPreTimecode = ctx.bTimecodeSeen;
  const uint64_t preStart = ctx.nStartTimecode;
  const uint16_t preBase = ctx.nRoundedBase;
  const bool preNonDrop = ctx.bNonDrop;

  const int64_t header = FindHeaderPartition(in);
  if (header < 0) {
    Fail(reporter, "Can't find MXF header.\n\n", req.strPath);
    return -1;
  }
  InitParseContext(ctx, 1);
  m_dwFrameCounter = 0;
  m_nTimeCodeMode = req.nDocMode;
  m_bDoubleRate = false;
  m_bAncSeen = false;
  const bool bProgress = reporter.BeginProgress(1, 100, 176);

  MxfPacketSinks sinks;
  sinks.pDecoder = req.pDecoder;
  sinks.pTeletext = req.pTeletext;
  bool bStartSet = false;
  bool bCaptionsOnly = false;
  bool bFirstPicture = true;
  // The start of the count: the given start time code, else the file's (StartTimecode as frames at the
  // time-code base; halved when the base counts at twice the frame rate).
  auto setStart = [&](uint64_t fileStart, int nBase, bool bNonDrop, bool bKnown) {
    bStartSet = true;
    if (bKnown) TimecodeModeOfBase(nBase, !bNonDrop, m_nTimeCodeMode, m_bDoubleRate);
    const int64_t fileFrames = static_cast<int64_t>(m_bDoubleRate ? fileStart / 2 : fileStart);
    int64_t start = CTimecode(fileFrames, m_nTimeCodeMode).GetFrames();
    if (req.bUseStart && !req.strStart.empty()) start = CTimecode(req.strStart, m_nTimeCodeMode).GetFrames();
    m_dwFrameCounter = static_cast<uint32_t>(m_bDoubleRate ? start * 2 : start);
  };

  CMxfWalker walker(in, header);
  KlvHeader h;
  int result = 0;
  for (;;) {
    const CMxfWalker::Step step = walker.Next(h);
    if (step == CMxfWalker::End) break;
    if (step == CMxfWalker::Error) {
      Fail(reporter, "Error reading file.\n\n", req.strPath);
      result = -1;
      break;
    }
    if (step == CMxfWalker::BadKey) {
      if (walker.GetStructureErrors() > 1001) {
        Fail(reporter, "Multiple KLV structure errors.\n\n", req.strPath);
        result = -1;
        break;
      }
      continue;
    }
    const bool bPicture = EssenceItemType(h.key) == 0x15;
    if (!bStartSet && EssenceItemType(h.key) != 0)
      setStart(0, 0, false, false);  // essence before any Timecode Component: the count starts at the start given
    ParseAncPacket(ctx, in, h, sinks);
    switch (ctx.nKind) {
      case Kind_TimecodeComponent:
        if (!bStartSet) {
          if (bPreTimecode)
            setStart(preStart, preBase, preNonDrop, true);
          else
            setStart(ctx.nStartTimecode, ctx.nRoundedBase, ctx.bNonDrop, true);
        }
        break;
      case Kind_PartitionPack: bCaptionsOnly = IsCaptionsOnly(ctx.partition); break;
      case Kind_DataEmpty:
      case Kind_AncCdp:
      case Kind_DataOther:
      case Kind_VbiLine21:
      case Kind_AncLine21:
        if (bCaptionsOnly) ++m_dwFrameCounter;
        break;
      default: break;
    }
    if (bPicture) {
      if (!bFirstPicture || m_bAncSeen) ++m_dwFrameCounter;
      bFirstPicture = false;
    }
    if (bProgress) reporter.StepProgress(static_cast<int>(h.End() * 100 / size));
    if (reporter.EscapeAbort("Abort Retrieve Captions from MXF file ?")) {
      result = -2;
      break;
    }
  }
  reporter.EndProgress();
  return result;
}
