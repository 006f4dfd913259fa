// The H.264 caption splice taken in pieces: the units found across pieces of any size are those of the whole
// stream (whose bounds follow the byte stream's rules), and the spliced stream is the same whatever the pieces and whether the display order comes from the
// headers as the stream goes or from a list made beforehand; each picture's caption unit carries the frame it
// shows.
#include "media/outside/H264CaptionSplice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TestFiles.h"
#include "tests/media/outside/MediaTestFiles.h"

namespace {

struct Found {
  int64_t nStart, nHeader, nEnd;
  int nType;
  bool bFirstSlice;
  bool operator==(const Found&) const = default;
};

std::vector<Found> WholeStreamUnits(const std::string& s) {
  std::vector<Found> out;
  for (const H264NalUnit& u : SplitH264NalUnits(s))
    out.push_back({static_cast<int64_t>(u.nStart), static_cast<int64_t>(u.nHeader), static_cast<int64_t>(u.nEnd),
                   u.nType, IsFirstSliceOfPicture(s, u)});
  return out;
}

std::vector<Found> ScannedUnits(const std::string& s, size_t nPiece) {
  CH264UnitScanner scanner;
  std::vector<Found> out;
  const auto take = [&](const CH264UnitScanner::Unit& u) {
    // The unit's bytes are held whole when it is reported.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.p), static_cast<size_t>(u.nEnd - u.nHeader)),
              s.substr(static_cast<size_t>(u.nHeader), static_cast<size_t>(u.nEnd - u.nHeader)));
    out.push_back({u.nStart, u.nHeader, u.nEnd, u.nType, u.bFirstSlice});
    return true;
  };
  for (size_t at = 0; at < s.size(); at += nPiece) {
    const std::string piece = s.substr(at, nPiece);
    scanner.Feed(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), take);
    scanner.Release(scanner.Settled());
  }
  scanner.Finish(take);
  return out;
}

std::string MakeStream(const std::string& args) {
  CScratchDir dir;
  const std::string path = dir / "v.h264";
  EXPECT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=176x144:rate=25 " + args + " -f h264 '" + path + "'"));
  return ReadWholeFile(path);
}

TEST(H264UnitScanner, PiecesOfAnySizeGiveTheWholeStreamsUnits) {
  const std::string streams[] = {
      std::string(),
      std::string("\x00\x00\x01", 3),  // a start code at the very end begins no unit
      // Bytes before the first start code, a four-byte code, trailing zeros, a first slice and a later one.
      std::string("junk\x00\x00\x00\x01\x09\xf0\x00\x00\x01\x65\x88\x84\x00\x00\x00\x00\x01\x41\x1a\x00", 21),
      std::string("\x00\x00\x01\x00\x00\x01\x67\x42", 8),  // an empty unit
      // Zeros before a code, an emulation prevention byte, a slice with its header byte alone.
      std::string("\x00\x00\x00\x00\x01\x06\x05\x00\x00\x03\x01\x00\x00\x01\x65", 15),
      MakeStream("-t 1 -c:v libx264 -bf 2 -x264-params slices=3"),
  };
  // Where units begin and end: a zero byte before a start code is the unit's start, trailing zeros are no
  // unit's, a start code right after a header gives an empty unit, one at the very end none.
  EXPECT_EQ(WholeStreamUnits(streams[2]), (std::vector<Found>{{4, 8, 10, 9, false}, {10, 13, 16, 5, true}}));
  EXPECT_EQ(WholeStreamUnits(streams[3]), (std::vector<Found>{{0, 3, 3, 0, false}, {3, 6, 8, 7, false}}));
  for (size_t i = 0; i < std::size(streams); ++i) {
    const std::vector<Found> want = WholeStreamUnits(streams[i]);
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(188), size_t(1) << 20}) {
      SCOPED_TRACE("stream " + std::to_string(i) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(ScannedUnits(streams[i], piece), want);
    }
  }
}

// Frame k's triplets carry k.
class CNumberedFrames : public ICaptionFrameSource {
public:
  using ICaptionFrameSource::Next;
  bool Next(std::vector<uint8_t>& t) override {
    t = {0xFC, static_cast<uint8_t>(0x80 | (m_n >> 7 & 0x7F)), static_cast<uint8_t>(0x80 | (m_n & 0x7F))};
    ++m_n;
    return true;
  }

private:
  int m_n = 0;
};

// The stream spliced in pieces of nPiece; display: from the headers when none.
std::string Spliced(const std::string& s, size_t nPiece, std::optional<std::vector<int64_t>> display,
                    bool* pNeedsDecode = nullptr) {
  CNumberedFrames source;
  CAheadFrames frames(source);
  std::string out;
  CH264CaptionSplicer splicer(frames, {0xFC, 0x80, 0x80}, std::move(display), [&](const uint8_t* p, size_t n, bool) {
    out.append(reinterpret_cast<const char*>(p), n);
    return true;
  });
  bool bOk = true;
  for (size_t at = 0; bOk && at < s.size(); at += nPiece) {
    const std::string piece = s.substr(at, nPiece);
    bOk = splicer.Feed(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
  }
  bOk = bOk && splicer.Finish();
  if (pNeedsDecode) *pNeedsDecode = splicer.NeedsDecode();
  return bOk ? out : std::string();
}

TEST(H264CaptionSplicer, TheSpliceIsTheSameInAnyPiecesAndEachPictureCarriesTheFrameItShows) {
  const std::string s = MakeStream("-t 3 -c:v libx264 -bf 3 -x264-params b-pyramid=normal:keyint=30");
  const std::vector<int64_t> display = H264DisplayOrderFromHeaders(s, SplitH264NalUnits(s));
  ASSERT_EQ(display.size(), 75u);
  const std::string whole = Spliced(s, s.size(), std::nullopt);
  ASSERT_FALSE(whole.empty());
  for (size_t piece : {size_t(1), size_t(7), size_t(188), size_t(65536)}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Spliced(s, piece, std::nullopt), whole);
    EXPECT_EQ(Spliced(s, piece, display), whole);
  }
  // In coded order, the caption unit before each picture's first slice names the frame the picture shows.
  std::vector<int64_t> carried;
  int64_t nLastCaption = -1;
  for (const H264NalUnit& u : SplitH264NalUnits(whole)) {
    if (u.nType == 6 && whole.compare(u.nHeader + 6, 4, "GA94") == 0) {
      const auto* p = reinterpret_cast<const uint8_t*>(whole.data() + u.nHeader + 13);  // the first triplet
      nLastCaption = (p[1] & 0x7F) << 7 | (p[2] & 0x7F);
    } else if (IsFirstSliceOfPicture(whole, u)) {
      carried.push_back(nLastCaption);
      nLastCaption = -1;
    }
  }
  EXPECT_EQ(carried, display);
}

TEST(H264CaptionSplicer, AStreamWhoseHeadersCannotTellItsOrderAsksForADecode) {
  // A picture the headers place before one already shown: a second stream cut after its IDR picture, joined on.
  const std::string a = MakeStream("-t 2 -c:v libx264 -bf 2 -g 100");
  std::string cut;
  for (const H264NalUnit& u : SplitH264NalUnits(a))
    if (u.nType != 5) cut += a.substr(u.nStart, u.nEnd - u.nStart);
  const std::string joined = a + cut;
  ASSERT_EQ(H264DisplayOrderFromHeaders(a, SplitH264NalUnits(a)).size(), 50u);
  ASSERT_TRUE(H264DisplayOrderFromHeaders(joined, SplitH264NalUnits(joined)).empty());
  bool bNeedsDecode = false;
  EXPECT_TRUE(Spliced(joined, 4096, std::nullopt, &bNeedsDecode).empty());
  EXPECT_TRUE(bNeedsDecode);
  // With the order given, the same stream splices.
  std::vector<int64_t> given(100);
  for (size_t k = 0; k < given.size(); ++k) given[k] = static_cast<int64_t>(k);
  EXPECT_FALSE(Spliced(joined, 4096, given, &bNeedsDecode).empty());
  EXPECT_FALSE(bNeedsDecode);
}

}  // namespace

namespace {

TEST(H264CaptionSplicer, AUnitLongerThanAnyPictureIsADamagedStreamNotHeld) {
  CNumberedFrames source;
  CAheadFrames frames(source);
  int64_t nOut = 0;
  CH264CaptionSplicer splicer(frames, {0xFC, 0x80, 0x80}, std::nullopt, [&](const uint8_t*, size_t n, bool) {
    nOut += static_cast<int64_t>(n);
    return true;
  });
  const std::string head("\x00\x00\x01\x65\x88", 5);
  ASSERT_TRUE(splicer.Feed(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
  const std::vector<uint8_t> block(size_t(1) << 20, 0xAA);  // no start code in it
  int64_t nFed = 0;
  bool bOk = true;
  while (bOk && nFed <= 2 * CH264UnitScanner::kMaxUnit) {
    bOk = splicer.Feed(block.data(), block.size());
    nFed += static_cast<int64_t>(block.size());
  }
  EXPECT_FALSE(bOk);
  EXPECT_TRUE(splicer.Damaged());
  EXPECT_FALSE(splicer.NeedsDecode());
  EXPECT_LE(nFed, CH264UnitScanner::kMaxUnit + static_cast<int64_t>(block.size()));
  EXPECT_FALSE(splicer.Finish());
  EXPECT_EQ(nOut, 0);  // the unit's bytes were held, never written
}

}  // namespace
