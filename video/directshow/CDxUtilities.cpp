// Streams, the source's audio and the standard failure text of the media graphs (see CDxUtilities.h).
#include "video/directshow/CDxUtilities.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

#include "platform/Reporter.h"

namespace {

// Tells a demuxer from a muxer by the format pointer that is set: libavformat uses iformat for
// reading and oformat for writing. A demuxer's streams count as outputs, a muxer's as inputs.
bool Matches(const AVFormatContext& fmt, DxDirection direction) {
  return direction == DxDirection::Output ? fmt.iformat != nullptr : fmt.oformat != nullptr;
}

// Pairs an error code with the spelling of its constant, for the lookup in ErrorName.
struct NamedError {
  int nError;
  const char* pszName;
};

// The library's own error codes by name.
const NamedError kNamedErrors[] = {
    {AVERROR_BSF_NOT_FOUND, "AVERROR_BSF_NOT_FOUND"},
    {AVERROR_BUG, "AVERROR_BUG"},
    {AVERROR_BUG2, "AVERROR_BUG2"},
    {AVERROR_BUFFER_TOO_SMALL, "AVERROR_BUFFER_TOO_SMALL"},
    {AVERROR_DECODER_NOT_FOUND, "AVERROR_DECODER_NOT_FOUND"},
    {AVERROR_DEMUXER_NOT_FOUND, "AVERROR_DEMUXER_NOT_FOUND"},
    {AVERROR_ENCODER_NOT_FOUND, "AVERROR_ENCODER_NOT_FOUND"},
    {AVERROR_EOF, "AVERROR_EOF"},
    {AVERROR_EXIT, "AVERROR_EXIT"},
    {AVERROR_EXTERNAL, "AVERROR_EXTERNAL"},
    {AVERROR_FILTER_NOT_FOUND, "AVERROR_FILTER_NOT_FOUND"},
    {AVERROR_INVALIDDATA, "AVERROR_INVALIDDATA"},
    {AVERROR_MUXER_NOT_FOUND, "AVERROR_MUXER_NOT_FOUND"},
    {AVERROR_OPTION_NOT_FOUND, "AVERROR_OPTION_NOT_FOUND"},
    {AVERROR_PATCHWELCOME, "AVERROR_PATCHWELCOME"},
    {AVERROR_PROTOCOL_NOT_FOUND, "AVERROR_PROTOCOL_NOT_FOUND"},
    {AVERROR_STREAM_NOT_FOUND, "AVERROR_STREAM_NOT_FOUND"},
    {AVERROR_UNKNOWN, "AVERROR_UNKNOWN"},
    {AVERROR_EXPERIMENTAL, "AVERROR_EXPERIMENTAL"},
    {AVERROR_INPUT_CHANGED, "AVERROR_INPUT_CHANGED"},
    {AVERROR_OUTPUT_CHANGED, "AVERROR_OUTPUT_CHANGED"},
    {AVERROR_HTTP_BAD_REQUEST, "AVERROR_HTTP_BAD_REQUEST"},
    {AVERROR_HTTP_UNAUTHORIZED, "AVERROR_HTTP_UNAUTHORIZED"},
    {AVERROR_HTTP_FORBIDDEN, "AVERROR_HTTP_FORBIDDEN"},
    {AVERROR_HTTP_NOT_FOUND, "AVERROR_HTTP_NOT_FOUND"},
    {AVERROR_HTTP_OTHER_4XX, "AVERROR_HTTP_OTHER_4XX"},
    {AVERROR_HTTP_SERVER_ERROR, "AVERROR_HTTP_SERVER_ERROR"},
};

}  // namespace

// Clears the out argument before the remaining checks, so every failure after the first test
// leaves null there. The single-stream getters below rely on this.
int CDxUtilities::GetPin(const AVFormatContext* pFormat, DxDirection direction, int n, AVStream** ppStream) {
  if (!ppStream) return AVERROR(EINVAL);
  *ppStream = nullptr;
  if (!pFormat) return AVERROR(EINVAL);
  // A context of the wrong direction is treated as one without such streams, not as a bad
  // argument.
  if (!Matches(*pFormat, direction) || n < 0) return AVERROR_STREAM_NOT_FOUND;
  // n is known not to be negative here, so the cast keeps its value. With two streams, 0 and 1
  // pass and 2 is refused.
  if (static_cast<unsigned>(n) >= pFormat->nb_streams) return AVERROR_STREAM_NOT_FOUND;
  *ppStream = pFormat->streams[n];
  return 0;
}

// The error code can be ignored because p stays null whenever GetPin fails.
AVStream* CDxUtilities::GetInPin(const AVFormatContext* pFormat, int n) {
  AVStream* p = nullptr;
  GetPin(pFormat, DxDirection::Input, n, &p);
  return p;
}

// The unnamed parameter has no effect: stream 0 is requested whatever the caller passes.
AVStream* CDxUtilities::GetOutPin(const AVFormatContext* pFormat, int) {
  AVStream* p = nullptr;
  GetPin(pFormat, DxDirection::Output, 0, &p);
  return p;
}

// Walks the streams in file order and stops at the first real video stream. The out argument is
// null whenever false is returned, provided there is one.
bool CDxUtilities::FindFilterVideoOutputPin(const AVFormatContext* pFormat, AVStream** ppStream) {
  if (!ppStream) return false;
  *ppStream = nullptr;
  if (!pFormat || !Matches(*pFormat, DxDirection::Output)) return false;
  for (unsigned i = 0; i < pFormat->nb_streams; ++i) {
    AVStream* s = pFormat->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    // FFmpeg exposes embedded cover art as a video stream, so without this test a file whose cover
    // comes first would yield the picture.
    if (s->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;  // a cover picture, not the movie
    *ppStream = s;
    return true;
  }
  return false;
}

// pStart only proves which source is meant; its position does not influence the search, which
// begins at stream 0. If wanted is the type of pStart itself, the result can therefore be pStart.
int CDxUtilities::FindUpstreamAudioOutputPin(const AVFormatContext* pFormat, const AVStream* pStart,
                                             AVStream** ppStream, AVMediaType wanted) {
  if (!ppStream) return AVERROR(EINVAL);
  *ppStream = nullptr;
  if (!pFormat || !pStart) return AVERROR(EINVAL);
  // Ownership is decided by comparing pointers, before the direction is looked at: a foreign
  // stream gives AVERROR(EINVAL), while a muxer's own stream gets as far as
  // AVERROR_STREAM_NOT_FOUND.
  bool bOwn = false;
  for (unsigned i = 0; i < pFormat->nb_streams; ++i) bOwn = bOwn || pFormat->streams[i] == pStart;
  if (!bOwn) return AVERROR(EINVAL);
  if (!Matches(*pFormat, DxDirection::Output)) return AVERROR_STREAM_NOT_FOUND;
  for (unsigned i = 0; i < pFormat->nb_streams; ++i) {
    AVStream* s = pFormat->streams[i];
    if (s->codecpar->codec_type == wanted) {
      *ppStream = s;
      return 0;
    }
  }
  return AVERROR_STREAM_NOT_FOUND;
}

// Tries the library's own codes first, then the wrapped system numbers, and ends with "Unknown".
std::string CDxUtilities::ErrorName(int nError) {
  for (const NamedError& e : kNamedErrors) {
    if (e.nError == nError) return e.pszName;
  }
  // The system's error numbers, as the library wraps them.
  if (nError < 0 && nError > -4096) {
    // AVERROR negates the system number, so -ENOENT is turned back and gives "AVERROR(ENOENT)".
    // The glibc function returns null for a number it does not know, which then falls through to
    // "Unknown".
    if (const char* name = strerrorname_np(-nError)) return std::string("AVERROR(") + name + ")";
  }
  return "Unknown";
}

std::string CDxUtilities::ErrorDescription(int nError) {
  char text[AV_ERROR_MAX_STRING_SIZE + 64] = {};
  // av_strerror can return a negative value and still have written a generic text. That text is
  // kept; the fallback is used only when the buffer, zeroed above, is still empty.
  if (av_strerror(nError, text, sizeof text) < 0 && text[0] == '\0') return "Unknown error";
  return text;
}

std::string CDxUtilities::ErrorBoxText(const std::string& strMessage, int nError) {
  // Zero means that no library error is involved, so the message stands without code and
  // description.
  if (nError == 0) return strMessage;
  char code[16];
  // The step through uint32_t keeps the code at eight digits where long has 64 bits: -2 prints as
  // FFFFFFFE. Eight digits and the terminator fit the 16 bytes.
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(static_cast<uint32_t>(nError)));
  return strMessage + "\n\nError code = " + ErrorName(nError) + " (" + code + ")\nDescription = " +
         ErrorDescription(nError);
}

void CDxUtilities::ShowErrorBox(IReporter& reporter, const std::string& strMessage, int nError) {
  const std::string text = ErrorBoxText(strMessage, nError);
  // Batch mode too, on standard error: the reason of the run's exit code.
  reporter.Message(text, ReportIcon::Error);
}
