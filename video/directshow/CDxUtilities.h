// The helper every FFmpeg media graph of the video exports and caption retrieves uses while it opens its
// files: the streams of a demuxer or muxer in place of a filter's pins, the video stream of a source, the
// audio stream delivered beside it, and the one standard message for a library failure, which adds the
// error's name and description to the text.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

class IReporter;

// Stream directions, as pins have them: a demuxer's streams are its outputs, a muxer's its inputs.
enum class DxDirection : int { Input = 0, Output = 1 };

class CDxUtilities {
public:
  CDxUtilities() = default;
  virtual ~CDxUtilities() = default;

  // The n-th stream (from 0) of the direction into *ppStream: 0, AVERROR(EINVAL) without a context or an out
  // argument, AVERROR_STREAM_NOT_FOUND when the context has fewer such streams (*ppStream is then null).
  static int GetPin(const AVFormatContext* pFormat, DxDirection direction, int n, AVStream** ppStream);
  // The n-th input stream (a muxer's), or null.
  static AVStream* GetInPin(const AVFormatContext* pFormat, int n);
  // The first output stream (a demuxer's), or null; nIgnored is not used: it is always the first.
  static AVStream* GetOutPin(const AVFormatContext* pFormat, int nIgnored = 0);
  // The first output stream whose type is video (cover pictures attached to a file do not count). TRUE when
  // one was handed out.
  static bool FindFilterVideoOutputPin(const AVFormatContext* pFormat, AVStream** ppStream);
  // The stream of type wanted that the source of pStart delivers beside it: the first output stream of that
  // type in stream order (its declared type only). 0, AVERROR(EINVAL) without an out argument or when pStart
  // is not a stream of pFormat, AVERROR_STREAM_NOT_FOUND when the source has none.
  static int FindUpstreamAudioOutputPin(const AVFormatContext* pFormat, const AVStream* pStart, AVStream** ppStream,
                                        AVMediaType wanted = AVMEDIA_TYPE_AUDIO);

  // The symbolic name of a library error ("AVERROR_INVALIDDATA", "AVERROR(ENOENT)"), "Unknown" for others.
  static std::string ErrorName(int nError);
  // Its description (the library's text for it).
  static std::string ErrorDescription(int nError);
  // The standard failure text: the message, and when nError is not 0 a blank line, "Error code = NAME
  // (XXXXXXXX)" with the error as eight hexadecimal digits, and "Description = ...".
  static std::string ErrorBoxText(const std::string& strMessage, int nError);
  // Shows the standard failure text with the stop icon (logged in batch mode).
  static void ShowErrorBox(IReporter& reporter, const std::string& strMessage, int nError);
};
