// A libavformat demultiplexer reading bytes from a function instead of a file (a stream another thread is
// still making).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "video/FfmpegHandles.h"

// Up to n bytes of a stream into p: how many, 0 at its end, -1 when it was cut short.
using ByteReadFn = std::function<int(uint8_t* p, size_t n)>;

// Opens the demultiplexer of the format named on the bytes `read` gives, which cannot seek back, with the
// options given (those it takes are removed from *pOptions, which may be null); its streams are not probed yet.
// io holds the reader's context, which must outlive `in` (declare it first); `read` must outlive both. 0, or
// the library's error (AVERROR(ENOMEM) when memory ran out).
int OpenInputFromFunction(const ByteReadFn& read, const char* pszFormat, AVDictionary** pOptions, IoPtr& io,
                          InputPtr& in);
