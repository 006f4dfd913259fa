// The 'c708' caption track of a copied movie (see MovCaptionTrack.h).
#include "media/mov/MovCaptionTrack.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

namespace {

// Copies a movie while adding a caption track, building the new boxes as big-endian byte strings.
// AddC708Track() first scans and checks the input, then writes the bytes before the movie box, a
// media data box with the captions, and the movie box with the result of BuildTrak() at its end.
// The output is opened after the input checks have passed, and a failure while writing removes it.
void Put32(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>(v >> (8 * k)));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v));
}
void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v >> 32));
  Put32(s, static_cast<uint32_t>(v));
}
// The caller makes sure that four bytes exist at the position; nothing is checked here.
uint32_t Get32(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}
void Set32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[at + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * (3 - k)));
}

// A box of the type around the body.
std::string Box(const char* type, const std::string& body) {
  std::string b;
  Put32(b, static_cast<uint32_t>(body.size() + 8));
  b.append(type, 4);
  return b + body;
}
// Starts a versioned box body: the version is in the top byte, the flags in the low 24 bits.
std::string FullBody(uint32_t versionFlags) {
  std::string b;
  Put32(b, versionFlags);
  return b;
}
// The identity matrix: 0x10000 is 1.0 in 16.16 fixed point, and the last element is 1.0 in 2.30.
void PutMatrix(std::string& s) {
  const uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  for (uint32_t v : m) Put32(s, v);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The track box: header, media (header, handler, information with the sample table).
std::string BuildTrak(uint32_t nTrackId, uint32_t nMovieTimeScale, const MovCaptionSamples& s, uint64_t nChunkOffset) {
  const uint64_t nMediaDuration = uint64_t(s.nSampleDuration) * s.cdps.size();
  // The product is taken in 64 bits before dividing. With the default scale, 300 frames last
  // 300300 units, which in a movie scale of 600 is 300300 * 600 / 30000 = 6006. A zero track scale
  // gives 0 instead of a division by zero.
  const uint32_t nMovieDuration =
      s.nTimeScale ? static_cast<uint32_t>(nMediaDuration * nMovieTimeScale / s.nTimeScale) : 0;
  std::string tkhd = FullBody(0x000003);  // enabled, in the movie
  Put32(tkhd, 0);
  Put32(tkhd, 0);
  Put32(tkhd, nTrackId);
  Put32(tkhd, 0);
  Put32(tkhd, nMovieDuration);
  Put64(tkhd, 0);
  Put16(tkhd, 0);  // layer
  Put16(tkhd, 0);  // alternate group
  Put16(tkhd, 0);  // volume
  Put16(tkhd, 0);
  PutMatrix(tkhd);
  Put32(tkhd, 0);  // width, height
  Put32(tkhd, 0);

  std::string mdhd = FullBody(0);
  Put32(mdhd, 0);
  Put32(mdhd, 0);
  Put32(mdhd, s.nTimeScale);
  Put32(mdhd, static_cast<uint32_t>(nMediaDuration));
  Put16(mdhd, 0x55C4);  // undetermined language
  Put16(mdhd, 0);

  std::string hdlr = FullBody(0);
  hdlr += "mhlr";
  hdlr += "clcp";
  Put32(hdlr, 0);
  Put32(hdlr, 0);
  Put32(hdlr, 0);
  // The name is a counted string: 0x0f is its 15 characters, 16 bytes with the count. The literal
  // is split because the C of "Closed" is a hex digit and would be read as part of the escape.
  hdlr += std::string("\x0f" "Closed Captions", 16);

  std::string gmin = FullBody(0);
  Put16(gmin, 0x40);  // graphics mode: copy
  for (int i = 0; i < 3; ++i) Put16(gmin, 0x8000);
  Put16(gmin, 0);  // balance
  Put16(gmin, 0);
  const std::string gmhd = Box("gmhd", Box("gmin", gmin));

  std::string dref = FullBody(0);
  Put32(dref, 1);
  dref += Box("alis", FullBody(1));  // the media data is in this file
  const std::string dinf = Box("dinf", Box("dref", dref));

  std::string stsd = FullBody(0);
  Put32(stsd, 1);
  // Six reserved bytes and the reference index are the whole entry, which makes a 16-byte box.
  std::string entry(6, '\0');
  Put16(entry, 1);  // data reference index
  stsd += Box("c708", entry);

  const uint32_t n = static_cast<uint32_t>(s.cdps.size());
  std::string stts = FullBody(0);
  // All samples last equally long, so one run covers them. Without samples this table and the
  // chunk tables have no entries.
  Put32(stts, n ? 1 : 0);
  if (n) {
    Put32(stts, n);
    Put32(stts, s.nSampleDuration);
  }
  std::string stsc = FullBody(0);
  Put32(stsc, n ? 1 : 0);
  if (n) {
    // One entry: from chunk 1 on, n samples per chunk, sample description 1. The samples lie back
    // to back, so a single chunk offset is enough.
    Put32(stsc, 1);
    Put32(stsc, n);
    Put32(stsc, 1);
  }
  std::string stsz = FullBody(0);
  Put32(stsz, 0);
  Put32(stsz, n);
  // A sample includes its 'ccdp' atom header, hence 8 more than the packet; these sizes must match
  // what AddC708Track() writes.
  for (const std::string& c : s.cdps) Put32(stsz, static_cast<uint32_t>(c.size() + 8));
  std::string co = FullBody(0);
  Put32(co, n ? 1 : 0);
  // The offset's width and the box type chosen below must agree, so both follow this flag.
  const bool b64 = nChunkOffset > 0xFFFFFFFFull;
  if (n) {
    if (b64)
      Put64(co, nChunkOffset);
    else
      Put32(co, static_cast<uint32_t>(nChunkOffset));
  }
  const std::string stbl = Box("stbl", Box("stsd", stsd) + Box("stts", stts) + Box("stsc", stsc) +
                                           Box("stsz", stsz) + Box(b64 ? "co64" : "stco", co));
  const std::string minf = Box("minf", gmhd + dinf + stbl);
  const std::string mdia = Box("mdia", Box("mdhd", mdhd) + Box("hdlr", hdlr) + minf);
  return Box("trak", Box("tkhd", tkhd) + mdia);
}

}  // namespace

int AddC708Track(const std::string& strIn, const std::string& strOut, const MovCaptionSamples& samples) {
  FilePtr in(std::fopen(strIn.c_str(), "rb"));
  if (!in) return kMovCaptionOpen;
  // The top-level boxes: the movie box must be the last and follow a media data box.
  uint64_t at = 0, moovAt = 0, moovSize = 0;
  bool bMdat = false, bMoovAfterMdat = false;
  if (std::fseek(in.get(), 0, SEEK_END) != 0) return kMovCaptionOpen;
  const uint64_t fileSize = static_cast<uint64_t>(std::ftell(in.get()));
  while (at + 8 <= fileSize) {
    uint8_t h[16];
    if (std::fseek(in.get(), static_cast<long>(at), SEEK_SET) != 0 || std::fread(h, 1, 8, in.get()) != 8)
      return kMovCaptionOpen;
    // A size of 1 means that a 64-bit size follows the type, and 0 means that the box runs to the
    // end of the file.
    uint64_t size = uint64_t(h[0]) << 24 | uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3];
    if (size == 1) {
      if (at + 16 > fileSize || std::fread(h + 8, 1, 8, in.get()) != 8) return kMovCaptionLayout;
      size = 0;
      for (int k = 8; k < 16; ++k) size = size << 8 | h[k];
    } else if (size == 0) {
      size = fileSize - at;
    }
    // A size under 8 would not cover the header, and a zero 64-bit size would keep the loop in
    // place.
    if (size < 8 || size > fileSize - at) return kMovCaptionLayout;
    const std::string_view type(reinterpret_cast<const char*>(h + 4), 4);
    if (type == "mdat") bMdat = true;
    if (type == "moov") {
      moovAt = at;
      moovSize = size;
      bMoovAfterMdat = bMdat;
    }
    at += size;
  }
  // The movie box must end the file because all that follows its start is replaced. It is read
  // into memory whole, hence the limit of 64 MiB.
  if (moovSize == 0 || !bMoovAfterMdat || moovAt + moovSize != fileSize || moovSize > (64u << 20))
    return kMovCaptionLayout;
  std::string moov(static_cast<size_t>(moovSize), '\0');
  if (std::fseek(in.get(), static_cast<long>(moovAt), SEEK_SET) != 0 ||
      std::fread(moov.data(), 1, moov.size(), in.get()) != moov.size())
    return kMovCaptionOpen;
  // The size is later rewritten as a 32-bit field in place, which works only if it is stored in
  // that form; a stored 0 or 1 fails the comparison.
  if (Get32(moov, 0) != moovSize) return kMovCaptionLayout;  // a 64-bit movie box size is not written by muxers

  // The movie header: its time scale and the next track id, which the new track takes.
  size_t mvhd = std::string::npos;
  for (size_t p = 8; p + 8 <= moov.size();) {
    const uint32_t size = Get32(moov, p);
    if (size < 8 || size > moov.size() - p) return kMovCaptionLayout;
    if (moov.compare(p + 4, 4, "mvhd") == 0) mvhd = p;
    p += size;
  }
  if (mvhd == std::string::npos) return kMovCaptionLayout;
  const uint32_t mvhdSize = Get32(moov, mvhd);
  // Version 1 has 64-bit creation and modification times, which moves the time scale from 12 to 20
  // bytes into the body and raises the full box size from 108 to 120.
  const bool bV1 = mvhdSize > 8 && moov[mvhd + 8] == 1;
  const size_t scaleAt = mvhd + 8 + (bV1 ? 20 : 12);
  if (mvhdSize < (bV1 ? 120u : 108u)) return kMovCaptionLayout;
  const uint32_t movieScale = Get32(moov, scaleAt);
  // The next track id is the last field of the box in both versions.
  const size_t nextIdAt = mvhd + mvhdSize - 4;
  const uint32_t trackId = Get32(moov, nextIdAt);
  Set32(moov, nextIdAt, trackId + 1);

  FilePtr out(std::fopen(strOut.c_str(), "wb"));
  bool bOk = out != nullptr;
  // The output is closed before it is removed, and a failed removal is ignored so that the caller
  // still gets the write error.
  auto fail = [&]() {
    out.reset();
    std::error_code ec;
    std::filesystem::remove(strOut, ec);
    return kMovCaptionWrite;
  };
  if (!bOk) return kMovCaptionWrite;
  // Everything before the old movie box, as it stands.
  if (std::fseek(in.get(), 0, SEEK_SET) != 0) return fail();
  std::vector<char> buf(1 << 20);
  for (uint64_t left = moovAt; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
    if (std::fread(buf.data(), 1, n, in.get()) != n || std::fwrite(buf.data(), 1, n, out.get()) != n) return fail();
    left -= n;
  }
  // The caption samples in a media data box of their own.
  uint64_t payload = 0;
  for (const std::string& c : samples.cdps) payload += c.size() + 8;
  const bool bLarge = payload + 8 > 0xFFFFFFFFull;
  std::string head;
  if (bLarge) {
    Put32(head, 1);
    head += "mdat";
    Put64(head, payload + 16);
  } else {
    Put32(head, static_cast<uint32_t>(payload + 8));
    head += "mdat";
  }
  // Taken while head holds just the box header, so it is the file offset of the first sample. The
  // loop below appends to head and empties it, so this cannot be worked out later.
  const uint64_t chunk = moovAt + head.size();
  for (const std::string& c : samples.cdps) {
    Put32(head, static_cast<uint32_t>(c.size() + 8));
    head += "ccdp";
    head += c;
    // Samples are written out in batches of about 1 MiB; the rest stays in head and goes out with
    // the movie box.
    if (head.size() >= buf.size()) {
      if (std::fwrite(head.data(), 1, head.size(), out.get()) != head.size()) return fail();
      head.clear();
    }
  }
  // The movie box again, with the caption track.
  const std::string trak = BuildTrak(trackId, movieScale, samples, chunk);
  // Counts the track before it is appended: a movie box of 1000 bytes and a track of 500 give
  // 1500.
  Set32(moov, 0, static_cast<uint32_t>(moov.size() + trak.size()));
  head += moov;
  head += trak;
  if (std::fwrite(head.data(), 1, head.size(), out.get()) != head.size()) return fail();
  // Buffered bytes may fail to be written as late as the close, so its result counts. release()
  // keeps the pointer's deleter from closing the file twice.
  if (std::fclose(out.release()) != 0) return fail();
  return kMovCaptionOk;
}
