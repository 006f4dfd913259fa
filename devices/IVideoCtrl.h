// The video control as the time-code reader and the view's transport commands use it: its virtual
// operations on the open movie (the video playback control implements them; tests use a fake).
#pragma once

#include <cstdint>
#include <string>

class IVideoCtrl {
public:
  virtual ~IVideoCtrl() = default;
  virtual bool IsFileOpen() const = 0;
  virtual bool IsPlaying() const = 0;
  virtual bool IsPaused() const = 0;
  virtual bool IsQuickTimeEngine() const = 0;
  virtual bool IsMmfEngine() const = 0;
  // A seek, or a shuttle faster than 2x, is in progress.
  virtual bool IsSeekingOrFastShuttle() const = 0;
  // Frames per millisecond.
  virtual void SetFrameRate(double dFramesPerMs) = 0;
  virtual double GetFrameRate() const = 0;
  // The position in frames (milliseconds times the frame rate, truncated); FALSE without a file.
  virtual bool GetPosition(int32_t* pFrame) const = 0;
  virtual bool GetDuration(int32_t* pMs, bool bReport) = 0;
  // The number of frames, counted as GetPosition counts them (the last frame is the count less one): the
  // duration times the frame rate, rounded. FALSE without a file or a duration.
  virtual bool GetFrameCount(int32_t* pFrames) {
    int32_t ms = 0;
    if (!IsFileOpen() || !GetDuration(&ms, false) || GetFrameRate() <= 0) return false;
    *pFrames = static_cast<int32_t>(static_cast<double>(ms) * GetFrameRate() + 0.5);
    return true;
  }
  virtual bool GetPositionChecked(int32_t* pMs, bool bReport) = 0;
  virtual bool OpenVideoFile(const std::u16string& strPath, bool bQuickTime, bool bMediaFoundation) = 0;
  virtual bool CloseVideoFile() = 0;
  virtual bool ShowVideo(bool bShow) = 0;
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual bool TogglePause(int nUnused = 0) = 0;
  virtual bool Rewind() = 0;
  virtual bool FastForward() = 0;
  virtual bool Shuttle(bool bForward) = 0;
  // Shuttle rate index 0 to 10 (1/30 ... 8x); FALSE for an index above 10.
  virtual bool SetShuttleIndex(uint32_t nIndex, bool bApply) = 0;
  virtual int32_t GetShuttleIndex() const = 0;
  virtual std::string GetShuttleRateLabel(int nIndex = -1) const = 0;
  virtual double GetShuttleRate() const = 0;
  virtual bool GetShuttleDirection() const = 0;   // TRUE forward
  virtual bool StepFrames(bool bForward, int32_t nFrames) = 0;
  virtual bool SeekToFrame(uint32_t nFrame) = 0;
  virtual bool Eject() = 0;
};
