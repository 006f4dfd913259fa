// The editor's shell on real widgets (offscreen): start-up to a shown main window with an empty document, and
// opening a caption document of 1,000 to 20,000 rows into it (the time should grow at most linearly with rows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"

namespace fs = std::filesystem;

namespace {

// A user of its own in the temporary folder, removed at the end.
struct BenchUser {
  fs::path root;
  BenchUser() {
    root = fs::temp_directory_path() / ("quillo-bench-shell-" + std::to_string(::getpid()));
    fs::create_directories(root / "home" / "Documents");
    fs::create_directories(root / "config");
    // The value 1 overwrites what the caller's environment holds. Qt reads QT_QPA_PLATFORM while
    // QApplication is being constructed, so these variables have to be set before the application
    // starts, and both benchmarks reach User() before they create a CQuilloApp.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root / "home" / "Documents").c_str(), 1);
    setenv("QUILLO_CONFIG_DIR", (root / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ~BenchUser() {
    // The error_code overload reports a failed removal through ec instead of throwing, which in a
    // destructor would end the process.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The folder and the environment are set up on the first call, shared by both benchmarks and
// removed when the process exits.
BenchUser& User() {
  static BenchUser user;
  return user;
}

std::string WriteDocument(int nRows) {
  const std::string path = (User().root / ("rows-" + std::to_string(nRows) + ".cap")).string();
  // The library may call a benchmark function several times while it settles the iteration count,
  // so a file already written for this row count is used again.
  if (fs::exists(path)) return path;
  CQuilloDoc doc;
  while (doc.GetRowCount() < nRows) doc.AppendEmptyRow();
  for (int r = 1; r <= nRows; ++r) {
    doc.SetRowText(r, "{\\rtf1 Caption row " + std::to_string(r) + " with a second\\par line of text}");
    // Rows count from 1 and the start value rises by 60 for each, so row 1 gets 60 and row 1000
    // gets 60000.
    CTimecode tc(static_cast<int32_t>(r) * 60, doc.GetTimeCodeMode());
    doc.SetStartTime(r, tc);
  }
  doc.OnSaveDocument(path);
  return path;
}

void BM_StartUpToShownMainWindow(benchmark::State& state) {
  User();
  for (auto _ : state) {
    CQuilloApp app;
    const bool ok = app.InitInstance({});
    if (!ok || !app.GetMainFrame()) {
      state.SkipWithError("the main window did not start");
      break;
    }
    // Handling the queued events here counts the work that showing the window has posted as part
    // of start-up.
    QApplication::processEvents();
    benchmark::DoNotOptimize(app.GetMainFrame()->isVisible());
    state.PauseTiming();
    app.GetMainFrame()->close();
    app.ExitInstance();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToShownMainWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenDocumentIntoTheWindow(benchmark::State& state) {
  // The file is written before the window starts and outside the loop, so the time covers opening
  // it and handling the events that follow.
  const std::string path = WriteDocument(static_cast<int>(state.range(0)));
  CQuilloApp app;
  if (!app.InitInstance({}) || !app.GetMainFrame()) {
    state.SkipWithError("the main window did not start");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(app.OpenDocumentFileInteractive(path));
    QApplication::processEvents();
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
  app.GetMainFrame()->close();
  app.ExitInstance();
}
BENCHMARK(BM_OpenDocumentIntoTheWindow)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
