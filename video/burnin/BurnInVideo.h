// The burn-in loop shared by the AVI and QuickTime burn-ins, on the calling thread: libavformat reads the
// movie, libavcodec decodes each video frame, the caption due on it is blended in (in the frame's own
// pixel layout, so pixels outside captions are the decoder's own), the encoder compresses it, and the
// other streams are copied packet for packet. FFmpeg's libraries stand in for the media engines.
#pragma once

#include <cstdint>
#include <string>

#include "video/burnin/CBurnInCaptions.h"

class IReporter;

// What the movie is, as the burn-ins ask before they start.
struct BurnInMovieInfo {
  bool bHasVideo = false;
  int32_t nWidth = 0, nHeight = 0;
  int nRateNum = 0, nRateDen = 1;  // the video frame rate
  int64_t nFrames = 0;             // the video track's frame count as the container gives it (0: unknown)
  bool bHasTimeCode = false;       // the movie's time-code track gave a start time code
  int nTcHours = 0, nTcMinutes = 0, nTcSeconds = 0, nTcFrames = 0;
  int nTcMode = 1;
};

enum class BurnInOpen { Ok, NotOpened, NoMovie, NoVideo };

// Opens the movie and reads its video size and rate and its start time code. NotOpened when the file
// cannot be read, NoMovie when libavformat cannot make a movie of it (a QuickTime file without 'moov'),
// NoVideo without a video stream.
BurnInOpen InspectBurnInMovie(const std::string& strPath, BurnInMovieInfo& info);
// Why a file cannot be read as a movie, for the messages that name it: what its atoms show (no 'moov' atom,
// cut short), else the system's or libavformat's words; "" when it opens as a movie.
std::string WhyMovieUnreadable(const std::string& strPath);

// The frame-rate code of a measured rate and its normalised value: -1 unknown, 1 29.97, 2 25, 3 24,
// 4 23.98, 5 50, 6 59.94, 7 60 (tested in that order, bounds included).
int FrameRateCode(double rate, double* pNormalised = nullptr);
// The video factor of a frame-rate code (8 for 25 and 30 frame rates, 10 for 24, 4 for 50 and 60).
int VideoFactorOfCode(int nCode);

struct BurnInRequest {
  std::string strInput;
  std::string strOutput;         // the path libavformat writes
  std::string strMuxer;          // "avi", "mov", "mp4", "3gp"
  std::string strEncoder;        // the libavcodec encoder ("rawvideo": full frames)
  bool bCopyAllTracks = false;   // also the time-code, caption and text tracks the muxer takes
  bool bFrameNumbered = false;   // frames are numbered 0, 1, 2 at the stream's rate (AVI)
  int64_t nStartFrame = 0;       // the first video frame's number on the caption frame scale
  // Composite through libavfilter's overlay (the caption frames as a second, BGRA video input) in place of
  // the blend; the encoder takes the bit rate (bits a second, 0: its own) and H.264's main profile.
  bool bOverlayFilter = false;
  int64_t nBitRate = 0;
};

enum BurnInStatus : int {
  kBurnInOk = 0,
  kBurnInInputOpen = 1,   // the input could not be read as a movie
  kBurnInNoVideo = 2,
  kBurnInDecoder = 3,     // no decoder for the video
  kBurnInEncoder = 4,     // the encoder is missing or refused the frames
  kBurnInOutput = 5,      // the output could not be written
  kBurnInAborted = 6,     // the operator answered Yes to "Abort export subtitles into video file ?"
  kBurnInInputCut = 7,    // the input ended before the frames its container lists, or could not be read on
};

struct BurnInStats {
  int64_t nFrames = 0;          // frames encoded
  int64_t nCaptionFrames = 0;   // frames that showed a caption
  int64_t nCopiedPackets = 0;
  std::string strError;         // libav's words for the failure
};

// Runs the loop; the reporter carries progress and the Escape question. The output path is left as far
// as it was written on failure (the caller's temporary file).
int RunBurnIn(const BurnInRequest& request, CBurnInCaptions& captions, IReporter& reporter, BurnInStats& stats);
