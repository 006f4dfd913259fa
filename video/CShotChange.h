// Shot-change detection by colour histograms: every frame of the movie is decoded to RGB24 (scaled down to
// about 160 pixels wide: the ratios of the distances do not depend on the pixel count), counted into 64-bin
// red, green and blue histograms, and compared with the three frames before it; the frames are then
// classified into gradual transitions against the movie's mean frame-to-frame distance, and into cuts
// against the mean distance of the second of frames around each one.
#pragma once

#include "document/CShotChangeList.h"

#include <cstdint>
#include <string>
#include <vector>

class IReporter;

// One frame's distances to the frames one, two and three back.
struct ShotChangeFrameStats {
  int32_t type = 0;  // 0 none, 1 cut, 2 gradual transition
  float d1 = 0, d2 = 0, d3 = 0;
};

class CShotChange {
public:
  static constexpr int32_t kMaxFrames = 324000;  // three hours at 30 frames a second

  virtual ~CShotChange() = default;

  // Detects the movie's shot changes into *pItems: 0 done; any other value failed or gave up (the items
  // are then untouched). The reporter, when given, shows progress and hears Escape.
  int DetectShotChanges(const std::string& strMovie, std::vector<ShotChangeItem>* pItems, bool bUseQuickTime,
                        IReporter* pReporter = nullptr);

  // The histogram distance (sum of squared bin differences, single precision; 0 becomes 1).
  static float Distance(const int32_t* a, const int32_t* b);
  // Classifies the first nFrames records and builds the items. A gradual transition is measured against
  // the movie's mean difference, a cut against the mean over the frames within nHalfWindow of it (about half
  // a second each side: DetectShotChanges gives half the movie's frame rate).
  static void Classify(std::vector<ShotChangeFrameStats>& stats, int32_t nFrames, std::vector<ShotChangeItem>* pItems,
                       int32_t nHalfWindow = 12);
};

// The threshold dialog's rules: the stored text read as a number between 1 and 250 (else 25), and what
// the dialog accepts.
double ShotChangeThresholdFromText(const std::string& strText);
bool ShotChangeThresholdValid(double dValue);
