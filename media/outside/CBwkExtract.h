// The caption extraction library, in process on FFmpeg's libraries: the captions of a video file read into
// a KWV caption file (A/53 cc_data the MPEG-2, H.264 and HEVC decoders hand on with each frame, and the
// pairs of a QuickTime 'c608' track), a KWV file's captions written into a copy of a video (a 'c608' track
// in a QuickTime movie, SEI NAL units in an H.264 byte stream, user data in an MPEG-2 video stream), and a
// media file's first frame, length and rate. The results are the library codes of IMediaCaptionLayer.h;
// progress and the operator's abort go through the reporter.
#pragma once

#include <cstdint>
#include <string>

#include "formats/common/IMediaCaptionLayer.h"
#include "formats/common/MediaRateWindow.h"

class CTimecode;
class IReporter;

class CBwkExtract {
public:
  // Insert modes of the KWV exports.
  static constexpr int kInsertQuickTime608 = 16;  // web and podcast movies: a 'c608' track
  static constexpr int kInsertUserData = 8;       // H.264 SEI or MPEG-2 user data, by the video's codec

  explicit CBwkExtract(IReporter& reporter) : m_reporter(reporter) {}
  virtual ~CBwkExtract() = default;

  // The captions of strVideo into the KWV file strKwv. nOptions 4: the file starts at 00:00:00:00, else at
  // the video's own time code. 0 or a MediaLayerResult.
  int Extract(const std::string& strVideo, const std::string& strKwv, int nOptions);
  // strVideo with the captions of strKwv into strOut; nStartFrame is the first video frame's number (video
  // frames; two a time-code frame above 30 frames a second). 0 or a MediaLayerResult.
  int Insert(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
             int64_t nStartFrame, int nMode);
  // The first frame (its time code as a video frame count), length in frames, rate and drop-frame flag.
  static int GetMediaInfo(const std::string& strPath, MediaFileInfo& info);

  // The library's progress: the bar stepped to the percentage; 1 when the operator asked to abort.
  int ProgressCallback(int nPercent);

  // Every picture decoded for its A/53 data, where MPEG-2 user data or H.264 SEI messages would otherwise
  // be read without decoding (the two readings give the same file; the comparison tests run both).
  void DecodeEveryPicture(bool bDecode) { m_bDecodeOnly = bDecode; }
  // TRUE when the last extraction decoded no picture.
  bool ReadUserData() const { return m_bReadUserData; }

private:
  int ExtractOpened(const std::string& strVideo, const std::string& strKwv, int nOptions, bool bUserData);
  int InsertOpened(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
                   int64_t nStartFrame, int nMode);

  IReporter& m_reporter;
  bool m_bProgress = false;  // a bar is shown: the callback steps it and hears Escape
  bool m_bDecodeOnly = false;
  bool m_bReadUserData = false;
};

// The start time code of a probe: 0 (set, found), 9920 (the probe failed) or 9914 (rate not supported).
int MediaStartTimecodeOf(int nProbeResult, const MediaFileInfo& info, CTimecode& tc, bool& bFound);
// The start time code of a media file (probed with CBwkExtract::GetMediaInfo).
int GetMediaStartTimecode(const std::u16string& strPath, CTimecode& tc, bool& bFound);
