// Probe commands of the movie player, the waveform cache and shot-change detection.
#include "tools/probe/Probe.h"

#include "video/CAudioWaveform.h"
#include "video/CShotChange.h"
#include "video/CVideoCtrl.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

// video-frame FILE N OUT.png: the movie's frame N (the player's frame numbers: by the stream's own frame
// rate, or counted in a movie whose rate varies) as a PNG image.
int ProbeVideoFrame(const ProbeArgs& args) {
  if (args.size() != 3) return ProbeUsage("video-frame FILE N OUT.png");
  // The frame number: decimal digits only ("abc", "12x", "-1" and "" are no frame number).
  const std::string& number = args[1];
  if (number.empty() || number.size() > 18 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    std::printf("error: %s is no frame number\n", number.c_str());
    return 1;
  }
  const long long n = std::strtoll(number.c_str(), nullptr, 10);
  CFixedClock clock;
  CFfPlayer player(&clock);
  if (player.OpenURL(args[0]) < 0) {
    std::printf("error: %s\n", player.LastError().c_str());
    return 1;
  }
  if (n >= player.FrameCount()) {
    std::printf("error: the movie has frames 0 to %lld\n", static_cast<long long>(player.FrameCount() - 1));
    return 1;
  }
  if (player.SetPositionHNS(player.FramePositionHns(n)) < 0) {
    std::printf("error: seek failed\n");
    return 1;
  }
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  DecodedPicture pic;
  if (!player.GetPicture(&pic) || !player.GetRgbPicture(&px, &w, &h)) {
    std::printf("error: no picture\n");
    return 1;
  }
  QImage img(reinterpret_cast<const uchar*>(px.data()), w, h, w * 4, QImage::Format_ARGB32);
  if (!img.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(args[2]), "PNG")) {
    std::printf("error: cannot write %s\n", args[2].c_str());
    return 1;
  }
  std::printf("frame %lld %dx%d %s\n", static_cast<long long>(pic.nFrameIndex), w, h, pic.strPixelFormat.c_str());
  return 0;
}

// wfm-dump FILE: the cache's header, then one line per frame with its samples.
int ProbeWfmDump(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("wfm-dump FILE");
  CAudioWaveform::WfmFile f;
  const int err = CAudioWaveform::ReadWfmRaw(args[0], &f);
  if (err != 0) {
    std::printf("error %d\n", err);
    return 1;
  }
  std::printf("magic=%08X H=%u T=%u N=%u\n", f.nMagic, f.nHeader, f.nTracks, f.nFrames);
  for (uint32_t i = 0; i < f.nFrames; ++i) {
    std::printf("%u", i);
    for (uint32_t t = 0; t < f.nTracks; ++t) std::printf(" %d", f.frames[static_cast<size_t>(i) * f.nTracks + t]);
    std::printf("\n");
  }
  return 0;
}

// shot-changes MOVIE: one line per item, "cut FIRST LAST" or "gradual FIRST LAST".
int ProbeShotChanges(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("shot-changes MOVIE");
  CShotChange sc;
  std::vector<ShotChangeItem> items;
  const int err = sc.DetectShotChanges(args[0], &items, false);
  if (err != 0) {
    std::printf("error %d\n", err);
    return 1;
  }
  for (const ShotChangeItem& i : items)
    std::printf("%s %d %d\n", i.m_nType == 1 ? "cut" : "gradual", i.m_nFirstFrame, i.m_nLastFrame);
  std::printf("%zu items\n", items.size());
  return 0;
}
