// mxf-walk FILE: one line per KLV of an MXF file: position, key, BER form, length and kind.
#include <cstdio>

#include "media/mxf/CMxfFile.h"
#include "tools/probe/Probe.h"

// Walks the KLV packets of an MXF file and prints one line for each, then a total of packets and
// structure errors. The walker supplies the headers, and ParseAncPacket classifies each packet
// through a context that lasts for the whole walk. The exit code is 1 if the file cannot be opened
// or any error was met.
int ProbeMxfWalk(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("mxf-walk FILE");
  CMxfFileInput in;
  if (!in.Open(args[0])) {
    std::printf("error open\n");
    return 1;
  }
  CMxfFile mxf;
  MxfParseContext ctx;
  InitParseContext(ctx, 1);
  CMxfWalker walker(in);
  KlvHeader h;
  long long klvs = 0;
  for (;;) {
    const CMxfWalker::Step step = walker.Next(h);
    if (step == CMxfWalker::End) break;
    // A bad key is printed but not counted in klvs, and the walk goes on.
    if (step == CMxfWalker::BadKey) {
      std::printf("%lld bad-key\n", static_cast<long long>(h.nPos));
      continue;
    }
    if (step == CMxfWalker::Error) {
      std::printf("%lld error %s\n", static_cast<long long>(h.nPos), CMxfWalker::ErrorName(walker.GetError()));
      // The failed step ends the walk, and the + 1 counts it.
      std::printf("end klvs %lld errors %d\n", klvs, walker.GetStructureErrors() + 1);
      return 1;
    }
    ++klvs;
    mxf.ParseAncPacket(ctx, in, h, MxfPacketSinks{});
    char form[8];
    // One length byte is the BER short form; otherwise the marker is printed, and 0x83 means three
    // length bytes follow.
    if (h.nBerBytes == 1)
      std::snprintf(form, sizeof form, "short");
    else
      std::snprintf(form, sizeof form, "0x%02x", h.BerMarker());
    const int item = EssenceItemType(h.key);
    const char* kind = PacketKindName(ctx.nKind);
    // These names are used only where the parser left the kind at Kind_None.
    if (ctx.nKind == Kind_None && item == 0x15) kind = "picture";
    if (ctx.nKind == Kind_None && item == 0x16) kind = "sound-other";
    if (ctx.nKind == Kind_None && IsPartitionPackKey(h.key, 2)) kind = "partition-bad";
    std::printf("%lld %s %s %llu %s\n", static_cast<long long>(h.nPos), KeyHex(h.key).c_str(), form,
                static_cast<unsigned long long>(h.nLength), kind);
  }
  std::printf("end klvs %lld errors %d\n", klvs, walker.GetStructureErrors());
  return walker.GetStructureErrors() ? 1 : 0;
}
