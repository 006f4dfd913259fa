// DVD program streams through libavformat: whether a program stream is made of 2048-byte packs, and a
// program stream written again in 2048-byte packs with every stream's packets and timestamps as they are.
#pragma once

#include <string>

class CByteSink;

// TRUE when the file is an MPEG program stream of 2048-byte packs: its size a multiple of 2048 and its first
// packs (up to 1024) each on a 2048-byte boundary.
bool HasDvdPacks(const std::string& strPath);

// The program stream strIn (its packs grown by new caption data) written again in 2048-byte packs: the
// video, audio and subtitle packets copied with their timestamps, the navigation packs made again. FALSE
// with the reason in *pWhy when it cannot be.
bool RepackDvdProgramStream(const std::string& strIn, CByteSink& out, std::string* pWhy);
