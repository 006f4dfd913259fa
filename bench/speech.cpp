// Benchmarks of the speech services: a one-hour word list (about 10,000 words) imported, companion lines
// turned into rows, an aligner result of 1200 rows read back, and a 60 MB SFTP upload to a loopback sshd
// beside OpenSSH's sftp client in batch mode (root only; skipped otherwise).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "live/AppTekXmlImporter.h"
#include "live/CAutoMatchAccount.h"
#include "live/CAutoTimeStamp.h"
#include "live/CSftpClient.h"
#include "live/CSpeechToTextJob.h"
#include "platform/ByteIO.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"
#include "tests/live/TestSshd.h"

namespace fs = std::filesystem;

namespace {

// Builds one item every 0.36 s, and 10,000 of them make 3600 s. Words last 0.3 s, and every
// eleventh ends in a full stop: item 10 is "word10." from 3.60 to 3.90.
std::string HourOfWords() {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<words>\n";
  double t = 0.0;
  for (int i = 0; i < 10000; ++i, t += 0.36) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<item>\n  <orth>word%d%s</orth>\n  <phon>w @ d</phon>\n  <samples start=\"%.2f\" end=\"%.2f\"/>\n"
                  "  <score>0.9</score>\n</item>\n",
                  i % 97, i % 11 == 10 ? "." : "", t, t + 0.3);
    s += buf;
  }
  return s + "</words>\n";
}

void BM_WordListHour(benchmark::State& state) {
  const std::string bytes = HourOfWords();
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  for (auto _ : state) {
    // A new document for each pass keeps rows from piling up, so every pass imports into the same
    // starting state.
    CQuilloDoc doc;
    CByteSource src(bytes);
    AppTekXmlImporter importer;
    importer.Import(src, doc, ctx);
    benchmark::DoNotOptimize(doc.GetRowCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WordListHour)->Unit(benchmark::kMillisecond);

void BM_CompanionLines(benchmark::State& state) {
  std::vector<std::string> lines;
  double t = 0.0;
  for (int i = 0; i < 10000; ++i, t += 0.36)
    lines.push_back("result:\t" + std::to_string(t) + "\t" + std::to_string(t + 0.3) + "\tword" + std::to_string(i % 97));
  CSilentReporter reporter;
  for (auto _ : state) {
    CQuilloDoc doc;
    CSpeechToTextJob job(doc, reporter);
    // The rows are reset before the first line goes in, and Finish comes after the last, so a pass
    // covers a whole job from start to end.
    job.ResetRows(SpeechJobParams{});
    for (const std::string& l : lines) job.ProcessLine(l);
    job.Finish(0);
    benchmark::DoNotOptimize(doc.GetRowCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_CompanionLines)->Unit(benchmark::kMillisecond);

void BM_AlignerResult1200(benchmark::State& state) {
  const std::string path = (fs::temp_directory_path() / "quillo-bench-ats.txt").string();
  {
    // The enclosing block closes the stream, so the whole file is on disk before the first import
    // reads it.
    std::ofstream out(path, std::ios::binary);
    // Entries start 3000 apart and last 2500: entry 1 is 3000, 5500 and 1, parted by tabs.
    for (int i = 0; i < 1200; ++i) out << i * 3000 << "\t" << i * 3000 + 2500 << "\t" << (i % 100) << "\n";
  }
  CSilentReporter reporter;
  for (auto _ : state) {
    // Building the 1200 rows is kept out of the time. They match the 1200 result lines in number,
    // and a new document means that no pass starts with times left by the one before.
    state.PauseTiming();
    CQuilloDoc doc;
    // Clearing first makes the row added in pass i of the loop row i + 1, whatever rows a new
    // document holds.
    doc.GetProgram()->RemoveAllRows();
    for (int i = 0; i < 1200; ++i) {
      doc.AddRow();
      doc.SetRowText(i + 1, "caption text");
    }
    state.ResumeTiming();
    CAutoTimeStamp stamping(reporter, AutoTimeStampSettings{});
    stamping.ImportResultFile(path, doc, 0, 29.97);
    benchmark::DoNotOptimize(doc.GetRowCount());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_AlignerResult1200)->Unit(benchmark::kMillisecond);

// 60 MB to a loopback sshd: our client, then OpenSSH's sftp in batch mode, in the same run.
void BM_SftpUpload60MB(benchmark::State& state) {
  // Unavailable() gives a reason as text, and an empty one lets the run go on. The mode is
  // compared for equality, so a folder of mode 0700 is skipped as well as one of 0775.
  if (!CTestSshd::Unavailable().empty() || fs::status(fs::current_path()).permissions() != fs::perms(0755)) {
    state.SkipWithError("needs root and a root-owned folder of mode 0755 to run in");
    return;
  }
  const fs::path local = fs::temp_directory_path() / "quillo-bench-60mb.bin";
  {
    std::ofstream out(local, std::ios::binary);
    // A block is 1,048,576 bytes, so the file has 62,914,560 bytes and the rates below count in
    // units of 1,048,576 bytes.
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 60; ++i) out << block;
  }
  AutoMatchKeys keys;
  const std::string keyFile = (fs::temp_directory_path() / "quillo-bench-key.dat").string();
  // A key file left by an earlier run is removed, so LoadKeys starts without one.
  std::remove(keyFile.c_str());
  CAutoMatchAccount::LoadKeys(keys, keyFile, "bench");
  // The same key, unencrypted, for OpenSSH's client.
  const std::string opensshKey = (fs::temp_directory_path() / "quillo-bench-key").string();
  {
    // The block closes the file before its mode is set to 0600; OpenSSH refuses a private key that
    // other users can read.
    std::ofstream out(opensshKey, std::ios::trunc);
    out << keys.strPrivateKey;
  }
  ::chmod(opensshKey.c_str(), 0600);
  CTestSshd sshd(fs::current_path());
  // Both clients log in with this one key pair, so its public half is registered before the server
  // starts.
  sshd.AuthorizeKey(keys.strPublicKey);
  if (!sshd.Start()) {
    state.SkipWithError("sshd did not start");
    return;
  }
  const std::string known = (fs::temp_directory_path() / "quillo-bench-known").string();
  std::remove(known.c_str());
  double ourSeconds = 0, theirSeconds = 0;
  for (auto _ : state) {
    CSftpClient client;
    SftpConnectOptions o;
    o.strHost = "127.0.0.1";
    o.nPort = sshd.Port();
    o.strLogin = sshd.Login();
    o.strKnownHostsFile = known;
    auto t0 = std::chrono::steady_clock::now();
    // The callback accepts whatever host key is shown, so no question can stop the run; the server
    // is the one started above on the loopback address.
    if (!client.Connect(o, keys.strPrivateKey, [](const std::string&, const std::string&) { return true; }) ||
        !client.PutFile(local.string(), "/input/ours.bin")) {
      state.SkipWithError(client.LastError().Text().c_str());
      break;
    }
    // Disconnecting belongs to the measured time, because the sftp process also connects, logs in,
    // sends and disconnects within its own.
    client.Disconnect();
    auto t1 = std::chrono::steady_clock::now();
    const std::string batch = (fs::temp_directory_path() / "quillo-bench-batch").string();
    // The temporary stream is destroyed at the end of this statement, which closes the batch file
    // before sftp opens it.
    std::ofstream(batch, std::ios::trunc) << "put " << local.string() << " /input/theirs.bin\n";
    // In batch mode sftp asks nothing and exits with a non-zero code when the put fails, which the
    // test below relies on. The null known-hosts file keeps this server's key out of the user's
    // own list.
    const ChildProcessResult r = CChildProcess::Run(
        {"/usr/bin/sftp", "-q", "-b", batch, "-i", opensshKey, "-P", std::to_string(sshd.Port()), "-o",
         "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", sshd.Login() + "@127.0.0.1"},
        CChildProcess::EnvironmentWith({}), 120000);
    auto t2 = std::chrono::steady_clock::now();
    if (r.nExitCode != 0) {
      state.SkipWithError("sftp failed");
      break;
    }
    // Both times are added only after both uploads succeeded, so a failed pass counts for neither
    // side.
    ourSeconds += std::chrono::duration<double>(t1 - t0).count();
    theirSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  if (state.iterations() > 0) {
    // Two passes that took 1.5 s together give 60 * 2 / 1.5 = 80.
    state.counters["ours_MBps"] = 60.0 * static_cast<double>(state.iterations()) / ourSeconds;
    state.counters["openssh_sftp_MBps"] = 60.0 * static_cast<double>(state.iterations()) / theirSeconds;
  }
  fs::remove(local);
  std::remove(keyFile.c_str());
  std::remove(opensshKey.c_str());
  std::remove(known.c_str());
}
BENCHMARK(BM_SftpUpload60MB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
