// DVD program streams through libavformat: whether a program stream is made of 2048-byte packs, and a
// program stream written again in 2048-byte packs with every stream's packets and timestamps as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CByteSink;

// TRUE when the file is an MPEG program stream of 2048-byte packs: its size a multiple of 2048 and its first
// packs (up to 1024) each on a 2048-byte boundary.
bool HasDvdPacks(const std::string& strPath);

// Up to n bytes of a stream into p: how many, 0 at its end, -1 when it was cut short (a ByteReadFn).
using ProgramStreamReadFn = std::function<int(uint8_t* p, size_t n)>;

// The program stream that `read` gives (strSource with its packs grown by new caption data) written again in
// 2048-byte packs as it arrives: the video, audio and subtitle packets copied with their timestamps, the
// navigation packs made again. The start delay is the stream's first decoding time; the mux rate is the one
// strSource's pack headers declare, and at least DVD-Video's 10.08 Mbit/s. FALSE with the reason in *pWhy
// when it cannot be.
bool RepackDvdProgramStream(const std::string& strSource, const ProgramStreamReadFn& read, CByteSink& out,
                            std::string* pWhy);
