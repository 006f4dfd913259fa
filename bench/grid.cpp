// Caption grid benchmarks on a 10,000-row program: painting the visible rows offscreen while scrolling,
// storing a cell with undo, and undoing 250 steps.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdlib>
#include <memory>

#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/GridFinalCheck.h"

namespace {

// Runs the caption grid without a screen. BigGrid brings up the shared application, fills a
// document and attaches a grid to it; the benchmarks then mostly call the grid's core directly.
// Where an operation would open a dialog, the core asks its host, and AnsweringHost replies, for
// ripple and stretch with a target the benchmark has just set. Those two runs alternate between
// two targets so that the times go back and don't run away, and the undo and reflow runs prepare
// their rows with the timer paused.
QApplication& App() {
  // QApplication keeps a reference to argc and uses argv for its whole life, so both must be
  // static.
  static int argc = 1;
  static char name[] = "bench_grid";
  static char* argv[] = {name, nullptr};
  // Qt picks its platform while the application is constructed, so this has to come first.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: Qt's own statics go first at exit.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct BigGrid {
  CQuilloDoc doc;
  CConfiguration cfg;
  CCaptionControl facade;
  // Held by pointer because a widget can't be made before the application exists, which the
  // constructor's body sees to. Declared last, it is destroyed first, while the document it is
  // attached to still exists.
  std::unique_ptr<CFormGrid> grid;
  explicit BigGrid(int rows) {
    App();
    doc.SetRowFormatter(&facade);
    // Adds to what the new document already has, so that the count comes out at rows.
    doc.InsertRows(1, rows - doc.GetRowCount());
    for (int r = 1; r <= rows; ++r) {
      // Rows are 45 frames apart: at 30 frames a second row 1 starts at 00:00:01:15 and row 2 at
      // 00:00:03:00.
      doc.SetStartTimeText(r, CTimecode(static_cast<int64_t>(r) * 45, doc.GetTimeCodeMode()).GetText());
      doc.SetRowText(r, "Caption number " + std::to_string(r) + "\rwith a second line");
    }
    grid = std::make_unique<CFormGrid>();
    grid->resize(1600, 700);
    grid->Attach(&doc, &cfg, &facade);
    grid->OnInitialUpdate();
  }
};

void BM_GridPaintWhileScrolling(benchmark::State& state) {
  BigGrid g(static_cast<int>(state.range(0)));
  QImage img(g.grid->size(), QImage::Format_ARGB32);
  int top = 1;
  for (auto _ : state) {
    g.grid->Core().SetTopRow(top);
    // With 100 rows the top goes 1, 38, 75 and back to 1, since 112 is past the end.
    top = top + 37 > g.doc.GetRowCount() ? 1 : top + 37;
    g.grid->render(&img);
  }
  state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_GridPaintWhileScrolling)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GridStoreCell(benchmark::State& state) {
  BigGrid g(10000);
  int i = 0;
  for (auto _ : state) {
    // The counter makes the text differ from the last store, so the cell really changes. One
    // iteration is two stores.
    g.grid->Core().SetCellValue(5000, COL_NOTES, "note " + std::to_string(i++));
    g.grid->Core().SetCellValue(5001, COL_TEXT, "Edited caption " + std::to_string(i));
  }
}
BENCHMARK(BM_GridStoreCell)->Unit(benchmark::kMicrosecond);

void BM_GridUndo250(benchmark::State& state) {
  BigGrid g(10000);
  for (auto _ : state) {
    state.PauseTiming();
    // The edits fall on 250 different rows, the last being 1 + 249 * 37 = 9214, inside the 10000.
    for (int i = 0; i < 250; ++i) g.grid->Core().SetCellValue(1 + i * 37, COL_TEXT, "Changed " + std::to_string(i));
    state.ResumeTiming();
    int n = 0;
    while (g.grid->Core().Undo()) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_GridUndo250)->Unit(benchmark::kMillisecond);

// The dialogs of ripple and stretch/shrink answered at once.
struct AnsweringHost : IGridHost {
  std::string strRippleTo, strStretchTo;
  bool EditRipple(RippleValues& v) override {
    v.strStart = strRippleTo;
    return true;
  }
  bool EditStretchShrink(StretchShrinkValues& v) override {
    v.strLast = strStretchTo;
    return true;
  }
  bool EditFillTime(FillTimeValues&) override { return true; }
  bool EditCheckRange(int&, int&, const std::string&) override { return true; }
  bool EditReformatOptions(int& b, int& m, int& n) override {
    b = 4, m = 32, n = 2;
    return true;
  }
  ReportAnswer ShowMessage(const std::string&, ReportButtons, ReportIcon) override { return ReportAnswer::Yes; }
};

// Ripple of every row below row 1, forward and back, and stretch of the whole program: each is linear in
// the rows.
void BM_GridRipple(benchmark::State& state) {
  BigGrid g(static_cast<int>(state.range(0)));
  AnsweringHost host;
  CFormGridCore& core = g.grid->Core();
  core.SetHost(&host);
  bool bForward = true;
  for (auto _ : state) {
    // At 30 frames a second 00:00:01:15 is where row 1 began, so the backward ripple returns it
    // there.
    host.strRippleTo = bForward ? "00:00:10:00" : "00:00:01:15";
    bForward = !bForward;
    core.SelectRows(1, 1);
    core.RippleTimeCodes();
  }
  state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_GridRipple)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GridStretch(benchmark::State& state) {
  BigGrid g(static_cast<int>(state.range(0)));
  AnsweringHost host;
  CFormGridCore& core = g.grid->Core();
  core.SetHost(&host);
  CTimecode last;
  g.doc.GetStartTime(g.doc.GetRowCount(), last);
  bool bLonger = true;
  for (auto _ : state) {
    // For 1000 rows the last start moves between frames 45000 and 45300, ten seconds apart at 30
    // frames a second.
    host.strStretchTo = (bLonger ? last + 300 : last).GetText();
    bLonger = !bLonger;
    core.StretchShrinkTimeCodes();
  }
  state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_GridStretch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Fill-in timing, the final check and the reflow of the whole program: each linear in the rows.
void BM_GridFillIn(benchmark::State& state) {
  BigGrid g(static_cast<int>(state.range(0)));
  AnsweringHost host;
  CFormGridCore& core = g.grid->Core();
  core.SetHost(&host);
  for (auto _ : state) {
    core.SelectRows(1, g.doc.GetRowCount());
    core.FillInTimeCode();
  }
  state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_GridFillIn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GridFinalCheck(benchmark::State& state) {
  BigGrid g(static_cast<int>(state.range(0)));
  AnsweringHost host;
  CFormGridCore& core = g.grid->Core();
  core.SetHost(&host);
  for (auto _ : state) benchmark::DoNotOptimize(FinalCheckRange(core, 1, g.doc.GetRowCount()));
  state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_GridFinalCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GridReflow(benchmark::State& state) {
  AnsweringHost host;
  for (auto _ : state) {
    state.PauseTiming();
    // Reflow rewrites the rows, so the program is built anew for each iteration; a second pass
    // would start from rows already reflowed.
    BigGrid g(static_cast<int>(state.range(0)));
    CFormGridCore& core = g.grid->Core();
    core.SetHost(&host);
    core.SelectRows(1, g.doc.GetRowCount());
    state.ResumeTiming();
    benchmark::DoNotOptimize(core.ReformatRows());
  }
  state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_GridReflow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
