// CEA-608 codecs on a generated one-hour document (1200 captions: pop-on of two lines with an italic
// coloured word, roll-up and paint-on rows): building the caption stream through the device library, and
// decoding it back into rows.
#include <benchmark/benchmark.h>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"

namespace {

// Clears the document and writes the same 1200 rows each time, so the encoding and decoding
// benchmarks work on equal input.
void FillHour(CQuilloDoc& doc) {
  doc.RemoveRows(1, doc.GetRowCount());
  CCaptionRowDocWriter w(doc, nullptr, 1);
  for (int i = 0; i < 1200; ++i) {
    CaptionRowOut r;
    r.m_nStartFrame = static_cast<uint32_t>(100 + i * 90);  // one caption every three seconds
    // The kinds repeat every six captions: four pop-on, one roll-up, one paint-on, which makes
    // 800, 200 and 200 over the hour.
    int kind = i % 6;
    if (kind < 4) {
      r.m_strText = u"Caption number " + std::u16string(1, u'A' + i % 26) + u" of the hour\rwith its second line";
      r.m_nDisplayMode = 0;
    } else if (kind == 4) {
      r.m_strText = u"a roll-up line of the hour";
      r.m_nDisplayMode = 3;
      r.m_fHorzPos = 0.0f;
      r.m_nJustify = 1;
    } else {
      r.m_strText = u"painted on the top row";
      r.m_nDisplayMode = 1;
      r.m_fVertPos = 0.0f;
    }
    // The attributes are sized after the text is chosen, one for each UTF-16 unit. The fixed range
    // below relies on this: it is applied to kind 0 alone, whose text is far longer than 13 units.
    r.m_vecAttr.assign(r.m_strText.size(), CaptionCharAttr());
    if (kind == 0)
      for (int k = 7; k < 13; ++k) {
        r.m_vecAttr[k].m_nColour = kCaptionColourYellow;
        r.m_vecAttr[k].m_bItalic = true;
      }
    w.WriteRow(r);
  }
}

// The context points at the block in the same object, so a copied Fixture would still refer to the
// block of the first one. Each benchmark makes its own, before its timed loop.
struct Fixture {
  CQuilloDoc doc;
  CaptionDeviceBlock block;
  CaptionBuildContext ctx;
  Fixture() {
    FillHour(doc);
    CapDevInit(&block);
    PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
    ctx.m_pBlock = &block;
  }
};

void BM_Encode608Hour(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    // A new cache for each pass makes every build start from nothing; filling it is part of the
    // measured time.
    CCaptionCache cache;
    bool ok = BuildCaptionStream(f.doc, f.ctx, cache, true, false, false, true, -1);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_Encode608Hour)->Unit(benchmark::kMillisecond);

void BM_Decode608Hour(benchmark::State& state) {
  Fixture f;
  CCaptionCache cache;
  // The stream is built once, outside the loop, so that decoding alone is timed.
  BuildCaptionStream(f.doc, f.ctx, cache, true, false, false, true, -1);
  for (auto _ : state) {
    CCaptionRowCollector rows;
    CCapDecoder dec;
    dec.Init(nullptr, &rows, 1, f.doc.GetTimeCodeMode());
    dec.BeginDecoding();
    // Entries go to the decoder in cache order, each with its own frame number. Those with nothing
    // in the first data slot are skipped.
    for (const CCaptionCacheEntry& e : cache.GetEntries())
      if (!e.m_data[0].empty()) dec.DecodeCaptionFileData(e.m_nFrame, e.m_data[0].data(), e.m_data[0].size(), 0);
    // Decoding is ended before the rows are counted, so the count is taken from a finished decode.
    dec.EndDecoding();
    benchmark::DoNotOptimize(rows.m_rows.size());
  }
  state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_Decode608Hour)->Unit(benchmark::kMillisecond);

// Decoding into document rows (rich text composed and stored per row).
void BM_Decode608HourIntoDocument(benchmark::State& state) {
  Fixture f;
  CCaptionCache cache;
  BuildCaptionStream(f.doc, f.ctx, cache, true, false, false, true, -1);
  for (auto _ : state) {
    // Making and emptying the target document is timed with the decoding, so the difference from
    // BM_Decode608Hour is not the cost of storing rows alone.
    CQuilloDoc dst;
    dst.RemoveRows(1, dst.GetRowCount());
    CCapDecoder dec;
    // The document takes the place of the row collector here, so the decoder's rows go straight
    // into it.
    dec.Init(nullptr, &dst, nullptr, 1);
    dec.BeginDecoding();
    for (const CCaptionCacheEntry& e : cache.GetEntries())
      if (!e.m_data[0].empty()) dec.DecodeCaptionFileData(e.m_nFrame, e.m_data[0].data(), e.m_data[0].size(), 0);
    dec.EndDecoding();
    benchmark::DoNotOptimize(dst.GetRowCount());
  }
  state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_Decode608HourIntoDocument)->Unit(benchmark::kMillisecond);

}  // namespace
