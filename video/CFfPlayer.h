// The movie player behind the video control: demuxes and decodes one movie file with libavformat and
// libavcodec, lands every seek on the exact frame whose presentation interval holds the position (decoding
// forward from the key frame before it), plays forward at rates up to 2x on an injected clock, mixes the
// enabled sound tracks through libswresample into an audio sink at 1x, and keeps the ARGB caption overlay
// that the video window paints over the frame.
//
// Positions are in units of 100 ns from the movie's first frame. The player has no thread of its own: the
// window (or a test) calls Tick() and the player decodes up to the clock's position, so a fixed clock and
// the null sink make playback exact.
//
// Results are HRESULT-like: 0 success, a negative value one of the kE... codes.
#pragma once

#include "platform/Clock.h"
#include "video/CMovieTrackList.h"
#include "video/IAudioSink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum MmfPlayerState : int32_t {
  kPlayerClosed = 0, kPlayerReady = 1, kPlayerOpenPending = 2, kPlayerOpened = 3, kPlayerStarted = 4,
  kPlayerPaused = 5, kPlayerStopped = 6, kPlayerClosing = 7
};

// Normalised destination of the overlay: fractions 0..1 of the video frame.
struct NormalizedRect {
  float left = 0, top = 0, right = 1, bottom = 1;
};

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One decoded picture as the decoder gave it.
struct DecodedPicture {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::string strPixelFormat;   // the FFmpeg pixel format name ("yuv420p", ...)
  int64_t nPts = 0;             // in the stream's time base
  int64_t nFrameIndex = 0;      // the frame's number (see CFfPlayer::FramePositionHns)
};

class CFfPlayer {
public:
  static constexpr int32_t kErrUnexpected = -1;     // E_UNEXPECTED
  static constexpr int32_t kErrPointer = -2;        // E_POINTER
  static constexpr int32_t kErrInvalidRequest = -3; // the operation does not fit the state
  static constexpr int32_t kErrNoDuration = -4;
  static constexpr int32_t kErrOpenFailed = -5;     // the file cannot be opened or has no stream to play
  static constexpr int32_t kErrRateUnsupported = -6;
  static constexpr int32_t kErrNoClock = -7;
  static constexpr int32_t kErrFail = -8;           // E_FAIL
  static constexpr int32_t kErrDecode = -9;         // no frame could be decoded at the position

  // The overlay surface: the widest caption raster of the system.
  static constexpr int32_t kOverlayWidth = 3840;
  static constexpr int32_t kOverlayHeight = 2160;

  // The clock and the sink must outlive the player; null gives the monotonic clock and the null sink.
  CFfPlayer(IClock* pClock = nullptr, IAudioSink* pSink = nullptr);
  ~CFfPlayer();
  CFfPlayer(const CFfPlayer&) = delete;
  CFfPlayer& operator=(const CFfPlayer&) = delete;

  void SetTrace(bool bEnable, const std::string& strPath);

  // Opens the file and shows its first frame, started at rate 0. On failure the player is closed and
  // the reason is in LastError().
  int32_t OpenURL(const std::string& strPath);
  int32_t ShutDown();

  int32_t Play() { return SetRate(1.0f); }
  int32_t Pause() { return SetRate(0.0f); }
  // Rate changes as the session imposes them: across 1.0 from rest or from above 1, stopping and
  // restarting on the same position around a change to or from 0.
  int32_t SetRate(float fRate);
  int32_t SetRate2(float fRate);
  float GetRate() const { return m_fRate; }
  static bool IsRateSupported(float fRate) { return fRate >= 0.0f && fRate <= 2.0f; }

  int32_t SetPositionHNS(int64_t nHns);
  int32_t GetCurrentPosition(int64_t* pHns);
  int32_t GetDuration(int64_t* pHns) const;
  // Decodes up to the clock's position while playing; at the end the player stops on the last frame.
  void Tick();
  int32_t Repaint() { return 0; }
  void ResizeVideo(int32_t nWidth, int32_t nHeight) { m_nViewWidth = nWidth; m_nViewHeight = nHeight; }

  int32_t SetBitmapImage(bool bShow, const uint32_t* pArgb, size_t nPixels, const PixelRect& src,
                         const NormalizedRect& dest);
  int32_t ClearBitmapImage();

  MmfPlayerState GetState() const { return m_state; }
  bool HasVideo() const { return m_nVideoStream >= 0; }
  const std::string& LastError() const { return m_strError; }

  // The sound tracks (numbers are stream index + 1) and their enabled flags.
  void GetSoundTracks(CMovieTrackList* pList) const;
  bool SetSoundTracks(const CMovieTrackList& list);

  // The shown frame: its description, its planes packed as raw video (FFmpeg's rawvideo layout), or
  // converted to 32-bit 0xAARRGGBB pixels with bicubic scaling to the given size (0: the frame's size).
  bool GetPicture(DecodedPicture* pPicture) const;
  bool GetRawPicture(std::string* pBytes) const;
  bool GetRgbPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight, int32_t nWantWidth = 0,
                     int32_t nWantHeight = 0) const;
  // The frame rate of the video stream in frames per second (0 when unknown).
  double GetStreamFrameRate() const;
  // Frame numbers. A frame's number is its place in presentation order, from 0 for the first frame the
  // decoder gives. In a constant-rate movie it is the frame's time from the first frame times the rate;
  // in a movie whose frames come at a varying rate it is counted (the player lists every frame's time
  // on opening), so that frame N is the N-th picture whatever the gaps before it.
  bool IsVariableFrameRate() const;
  int64_t FrameCount() const;
  // A position (100 ns) inside frame N's interval, and the number of the frame shown at a position.
  int64_t FramePositionHns(int64_t nFrame) const;
  int64_t FrameAtHns(int64_t nHns) const;

  // The overlay as the window paints it.
  bool OverlayShown() const { return m_bOverlayShown; }
  const PixelRect& OverlaySource() const { return m_overlaySrc; }
  const NormalizedRect& OverlayDest() const { return m_overlayDest; }
  const std::vector<uint32_t>& OverlayPixels() const { return m_overlay; }

  // Trace lines of this player (kept while the trace is on, and always the last 200 of them).
  const std::vector<std::string>& TraceLines() const { return m_trace; }

private:
  struct Impl;
  void Trace(const std::string& line);
  int32_t SynchronousSetRate(float fRate);
  int32_t SynchronousStart(int64_t nHns);   // negative: from the current position
  int32_t SynchronousStop();
  int64_t ClockPosition() const;
  void Close();

  std::unique_ptr<Impl> m_p;
  IClock* m_pClock;
  IAudioSink* m_pSink;
  CMonotonicClock m_defaultClock;
  CNullAudioSink m_nullSink;

  MmfPlayerState m_state = kPlayerReady;
  float m_fRate = 1.0f;          // the rate last applied
  int64_t m_nAnchorHns = 0;      // position at the anchor time
  uint64_t m_nAnchorMs = 0;      // clock time of the anchor
  int64_t m_nDurationHns = 0;
  int32_t m_nVideoStream = -1;
  int32_t m_nViewWidth = 0, m_nViewHeight = 0;

  bool m_bOverlayShown = false;
  PixelRect m_overlaySrc;
  NormalizedRect m_overlayDest;
  std::vector<uint32_t> m_overlay;

  bool m_bTrace = false;
  std::string m_strTracePath;
  std::vector<std::string> m_trace;
  std::string m_strError;
};
