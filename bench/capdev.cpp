// Formats the captions of a one-hour programme (1200 captions of one or two rows, some with colour and
// italics) into CEA-608 bytes through the caption-device library, as the caption-data writers do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "devices/capdev/CaptionDeviceLib.h"

namespace {

// Attribs runs parallel to Text, one entry for each UTF-16 unit, row breaks included.
struct Caption {
  std::u16string Text;
  std::vector<uint16_t> Attribs;
  int Mode;
};

// Everything is derived from the caption's index, so each run formats the same text and results
// can be compared.
std::vector<Caption> MakeCaptions() {
  static const char16_t* kWords[] = {u"the", u"caption", u"r\u00E9sum\u00E9", u"music", u"\u266A", u"over",
                                     u"there", u"Stra\u00DFe", u"quickly", u"said", u"and", u"then"};
  std::vector<Caption> captions;
  for (int i = 0; i < 1200; ++i) {
    Caption c;
    c.Mode = i % 10 == 0 ? kCapModeRollUp3 : kCapModePopOn;
    const int words = 4 + i % 7;
    for (int w = 0; w < words; ++w) {
      // Even-numbered captions break into a second row before their middle word; odd ones stay on
      // one row. Caption 0 has four words and breaks before the third.
      if (w > 0) c.Text += (w == words / 2 && i % 2 == 0) ? u'\r' : u' ';
      // Within a caption the index steps by 3 through the twelve words, so four different words
      // repeat; the factor 7 shifts the start. Caption 1 takes words 7, 10, 1, 4 and 7 again.
      c.Text += kWords[(i * 7 + w * 3) % 12];
    }
    c.Attribs.assign(c.Text.size(), 7);
    if (i % 3 == 0)
      for (size_t k = c.Text.size() / 2; k < c.Text.size(); ++k) c.Attribs[k] = 5 | kCapAttrItalics;
    captions.push_back(std::move(c));
  }
  return captions;
}

void BM_FormatProgramme(benchmark::State& state) {
  const std::vector<Caption> captions = MakeCaptions();
  CaptionDeviceBlock block;
  CapDevInit(&block);
  CapDevSetType(&block, kCapDevEegDe241cg);
  block.PadControlPairs = 1;
  CapDevBuildPreamble(&block);
  size_t bytes = 0;
  for (auto _ : state) {
    for (const Caption& c : captions) {
      CaptionLayoutInfo info = {};
      info.Mode = c.Mode;
      info.BaseRow = 14;
      info.Justify = kCapJustCentre;
      info.BlockPos = kCapJustCentre;
      CapDevClearOutput(&block);
      CapDevEncodeCaption(&block, &info, false, c.Text.data(), static_cast<int>(c.Text.size()), c.Attribs.data());
      bytes += static_cast<size_t>(block.OutLen);
      // The length was added up before this second clear, so the bytes of the end-of-caption
      // command are timed but not counted.
      CapDevClearOutput(&block);
      CapDevEndOfCaption(&block, 0, false);
      benchmark::DoNotOptimize(block.Out[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(captions.size()));
  // The byte count already sums over all passes, unlike the item count, which has to be multiplied
  // by the iterations.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_FormatProgramme);

}  // namespace
