// The captions a burn-in draws, frame by frame: the next caption of the current program is rendered into a
// bottom-up ARGB image of the frame size when the frames reach the end of the one before, and is shown on
// the frames [first, stop) of its times converted to video frames. Frames are asked in increasing order.
#pragma once

#include <cstdint>
#include <vector>

class CQuilloDoc;
class CSubtitleImageRender;

// The part of the image that holds caption pixels (picture rows from the top; right and bottom exclusive).
struct BurnInBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct BurnInTiming {
  // A caption time code's frame count becomes count x nDocFactor / nVideoFactor video frames.
  int nDocFactor = 1, nVideoFactor = 1;
  // The blank frames of the caption device ("EnaBlankFrames", "BlankFrames"): the stop moves that many
  // frames earlier when it stays after the start.
  bool bBlankFrames = false;
  int nBlankFrames = 0;
};

class CBurnInCaptions {
public:
  CBurnInCaptions(const CQuilloDoc& doc, CSubtitleImageRender& render, int32_t nWidth, int32_t nHeight,
                  const BurnInTiming& timing);

  // The caption image shown on video frame n (a frame-count like the converted caption times), null when
  // none; box is where its pixels are.
  const uint32_t* Due(int64_t n, BurnInBox& box);
  // The frame range of the caption now held (for tests and progress).
  int64_t First() const { return m_nFirst; }
  int64_t Last() const { return m_nLast; }

  int64_t ToVideoFrames(int64_t nCount) const { return nCount * m_timing.nDocFactor / m_timing.nVideoFactor; }

private:
  bool Next(int64_t n);

  const CQuilloDoc& m_doc;
  CSubtitleImageRender& m_render;
  int32_t m_nWidth, m_nHeight;
  BurnInTiming m_timing;
  std::vector<uint32_t> m_pixels;
  BurnInBox m_box;
  int m_nNextRow = 1;
  bool m_bNoMore = false;
  int64_t m_nFirst = -1, m_nLast = -1;
};
