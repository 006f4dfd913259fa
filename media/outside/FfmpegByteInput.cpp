// A demultiplexer on a read function (see FfmpegByteInput.h).
#include "media/outside/FfmpegByteInput.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {

// The reader's bytes, then the end or a failure.
int ReadFromFunction(void* opaque, uint8_t* buf, int n) {
  const int r = (*static_cast<const ByteReadFn*>(opaque))(buf, static_cast<size_t>(n));
  return r > 0 ? r : r == 0 ? AVERROR_EOF : AVERROR(EIO);
}

}  // namespace

int OpenInputFromFunction(const ByteReadFn& read, const char* pszFormat, AVDictionary** pOptions, IoPtr& io,
                          InputPtr& in) {
  constexpr int kIoSize = 1 << 18;
  auto* buf = static_cast<uint8_t*>(av_malloc(kIoSize));
  if (buf)
    io.reset(avio_alloc_context(buf, kIoSize, 0, const_cast<ByteReadFn*>(&read), ReadFromFunction, nullptr, nullptr));
  if (!io) {
    av_free(buf);
    return AVERROR(ENOMEM);
  }
  io->seekable = 0;
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return AVERROR(ENOMEM);
  ctx->pb = io.get();
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the library frees the context (not the caller's reader).
  const int err = avformat_open_input(&ctx, nullptr, av_find_input_format(pszFormat), pOptions);
  if (err < 0) return err;
  in.reset(ctx);
  return 0;
}
