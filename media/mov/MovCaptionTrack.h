// A 'c708' closed-caption track added to a QuickTime movie whose movie box follows its media data (as
// libavformat writes it): the movie box is cut off, the samples follow in a media data box of their own,
// and the movie box is written again with one more track. Each sample is one frame's caption distribution
// packet in a 'ccdp' atom. Nothing before the old movie box moves, so the other tracks' offsets stand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum MovCaptionResult : int {
  kMovCaptionOk = 0,
  kMovCaptionOpen = 1,    // the movie cannot be read
  kMovCaptionLayout = 2,  // no movie box after the media data, or a box size that runs past its parent
  kMovCaptionWrite = 3,   // the output cannot be written
};

struct MovCaptionSamples {
  uint32_t nTimeScale = 30000;   // the track's time scale and one sample's duration in it
  uint32_t nSampleDuration = 1001;
  std::vector<std::string> cdps;  // one caption distribution packet per frame, from the movie's start
};

// Writes strIn with the 'c708' track added into strOut. 0 or a MovCaptionResult.
int AddC708Track(const std::string& strIn, const std::string& strOut, const MovCaptionSamples& samples);
