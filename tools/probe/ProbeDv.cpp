// dv-packs FILE: one line per DV frame of a file: its position and DIF sequences, the subcode time-code packs
// of DIF sequence 0, its VAUX packs in use, and the caption pack at the writer's place in each DIF sequence.
#include <cstdio>
#include <string>

#include "media/dv/DvDif.h"
#include "tools/probe/Probe.h"

namespace {

// The first byte stands apart from the other four: 13 01 02 03 04 becomes "13-01020304". That is
// eleven characters and the terminator, within the 16 bytes of t.
std::string PackText(const uint8_t p[5]) {
  char t[16];
  std::snprintf(t, sizeof t, "%02x-%02x%02x%02x%02x", p[0], p[1], p[2], p[3], p[4]);
  return t;
}

}  // namespace

int ProbeDvPacks(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("dv-packs FILE");
  dv::CDvFileInput in;
  if (!in.Open(args[0])) {
    std::printf("error open\n");
    return 1;
  }
  dv::CDvFrameWalker walker(in, nullptr);
  if (!walker.Allocate()) {
    std::printf("error memory\n");
    return 1;
  }
  long long frames = 0;
  for (;;) {
    const dv::DvStep step = walker.Next();
    if (step == dv::DvStep::End) break;
    // A skipped step prints nothing and leaves the frame number alone, so the printed frames stay
    // numbered without gaps.
    if (step == dv::DvStep::Skipped) continue;
    if (step == dv::DvStep::CutFrame) {
      // A cut frame ends the run with exit code 1. The closing line counts only the complete
      // frames before it.
      std::printf("%llu cut frame\nend frames %lld cut 1\n", static_cast<unsigned long long>(walker.Position()), frames);
      return 1;
    }
    std::string line = "frame " + std::to_string(frames) + " at " + std::to_string(walker.Position()) + " seqs " +
                       std::to_string(walker.Sequences());
    dv::DvTimecode t;
    if (dv::FrameTimecode(walker, t)) {
      char tc[24];
      // Drop-frame time codes have a semicolon before the frames, as in 01:00:00;02, others a
      // colon.
      std::snprintf(tc, sizeof tc, " tc %02u:%02u:%02u%c%02u", t.nHours, t.nMinutes, t.nSeconds,
                    t.bDropFrame ? ';' : ':', t.nFrames);
      line += tc;
    } else {
      line += " tc none";
    }
    uint8_t p[5];
    line += " subcode";
    for (size_t at : dv::kTimecodePackAt) {
      walker.CopyOut(at, p, 5);
      line += " " + PackText(p);
    }
    line += " vaux";
    for (int n = 0; n < 45; ++n) {
      walker.CopyOut(dv::VauxPackOffset(n), p, 5);
      // A first byte of 0xFF marks an unused pack and is left out. The slot number n is printed
      // with each pack, since the gaps would otherwise hide its place.
      if (p[0] != 0xFF) line += " " + std::to_string(n) + ":" + PackText(p);
    }
    line += " cc";
    for (int k = 0; k < walker.Sequences(); ++k) {
      // CaptionPackOffset(k) counts from the start of sequence k, so the sequences before it are
      // added. The pack is printed even when unused, which keeps one entry per sequence.
      walker.CopyOut(static_cast<size_t>(k) * dv::kSequenceSize + dv::CaptionPackOffset(k), p, 5);
      line += " " + PackText(p);
    }
    std::printf("%s\n", line.c_str());
    // The frame is released only after the last CopyOut, because the walker reads the packs from
    // its current frame.
    walker.ConsumeFrame();
    ++frames;
  }
  std::printf("end frames %lld cut 0\n", frames);
  return 0;
}
