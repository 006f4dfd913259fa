// The live distributor: 608 bytes through pairing, caption cuts and translation (bytes per second), and
// posts per second to a loopback web server, one request at a time and through the distributor's sender.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "live/CBwkStream.h"
#include "live/CStreamTranslator.h"
#include "platform/CHttpClient.h"
#include "tests/tools/LoopbackHttpServer.h"

namespace {

// An hour of live output at its usual mix: pop-on captions of two rows, roll-up lines, a paint-on row.
std::vector<uint8_t> HourOfCaptions() {
  std::vector<uint8_t> v;
  auto pair = [&](uint8_t a, uint8_t b) { v.insert(v.end(), {a, b}); };
  auto text = [&](const std::string& s) { v.insert(v.end(), s.begin(), s.end()); };
  // The 1200 passes take the three styles in turn, 400 captions of each. The number in the pop-on
  // text is the loop counter, so those captions read 0, 3, 6 and so on up to 1197.
  for (int i = 0; i < 1200; ++i) {
    switch (i % 3) {
      case 0:
        pair(0x14, 0x20);
        pair(0x14, 0x40);
        text("Caption number " + std::to_string(i) + " of the hour");
        pair(0x14, 0x60);
        text("with its second line");
        pair(0x12, 0x22);
        pair(0x14, 0x2F);
        break;
      case 1:
        pair(0x14, 0x25);
        pair(0x14, 0x2D);
        pair(0x14, 0x70);
        text("a roll-up line of the hour");
        break;
      default:
        pair(0x14, 0x29);
        pair(0x11, 0x40);
        text("painted on the top row");
        pair(0x11, 0x37);
        pair(0x14, 0x20);
        break;
    }
  }
  return v;
}

void BM_StreamCut(benchmark::State& state) {
  // Built before the loop, so composing the hour is not timed and each pass cuts the same bytes.
  const std::vector<uint8_t> bytes = HourOfCaptions();
  size_t captions = 0;
  for (auto _ : state) {
    const auto texts = CutCaptionStream(bytes.data(), bytes.size());
    // Overwritten on each pass, not added up: the counter shows the texts cut from one hour,
    // however many passes run.
    captions = texts.size();
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["captions"] = static_cast<double>(captions);
}
BENCHMARK(BM_StreamCut)->Unit(benchmark::kMillisecond);

void BM_HttpPostLoopback(benchmark::State& state) {
  // Argument 0 runs plain HTTP and 1 runs HTTPS against the same kind of server, so the gap
  // between the two results is the cost of the secure connection.
  httptest::LoopbackHttpServer server(state.range(0) ? httptest::ServerMode::kHttps : httptest::ServerMode::kHttp);
  HttpRequest r;
  r.strMethod = "POST";
  r.strUrl = server.BaseUrl() + "/post";
  // The body is already form-encoded: %3Cbr%2F%3E stands for a br tag, so the message field
  // decodes to HELLO followed by a line break tag.
  r.strBody = "message=HELLO%3Cbr%2F%3E&meeting_id=1&edit_pw=x";
  r.strCaFile = server.CaFile();
  for (auto _ : state) {
    const HttpReply reply = CHttpClient::Perform(r);
    if (!reply.Ok()) state.SkipWithError(reply.strError.c_str());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
// Real time is used because a request spends much of its time waiting on the socket, which CPU
// time would leave out of the rate.
BENCHMARK(BM_HttpPostLoopback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DistributorPosts(benchmark::State& state) {
  httptest::LoopbackHttpServer server;
  // The default reply is set before the targets start, so the first post already finds it.
  server.SetDefault(httptest::ScriptedReply::Body("<result>ok</result>"));
  CBwkStream stream;
  StreamTargetSettings s;
  s.strUvaultUrl = server.BaseUrl() + "/uvault";
  s.strLiveTextStreamUrl = server.BaseUrl() + "/lts";
  stream.SetTargetSettings(s);
  stream.StartTarget(kStreamUvault);
  stream.StartTarget(kStreamLiveTextStream);
  const uint8_t caption[] = {0x14, 0x20, 'L', 'I', 'V', 'E', 0x14, 0x2F};
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) stream.AddOutputBytes(caption, sizeof caption, 1);
    // The wait is inside the timed loop, so a pass covers the sending and not just the queueing of
    // its 100 captions.
    stream.WaitForPosts(60000);
  }
  // 100 captions for each of two targets count as 200 posts a pass, or 1000 over the five
  // iterations.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 200));
}
BENCHMARK(BM_DistributorPosts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
