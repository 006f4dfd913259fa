// Helpers of the caption-data file tests: a document made from SubRip text, exports and imports through the
// format registry, the rows of a program as text and start-time pairs, and a media layer fake.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace capdata {

// A batch-mode reporter (CSilentReporter) and a facade: the context of one run.
struct RunContext {
  CSilentReporter reporter;
  CCaptionControl facade;
  FormatContext ctx{reporter};
  RunContext() {
    facade.SetReporter(&reporter);
    facade.FillFormatContext(ctx);
  }
};

inline int Import(CQuilloDoc& doc, int id, const std::string& bytes, const ImportOptions& options, RunContext& run) {
  CByteSource source(bytes);
  return ImportDocument(doc, &GetDocFormatTable(), id, source, options, run.ctx, ImportPlacement::NewDocument);
}

inline int Import(CQuilloDoc& doc, int id, const std::string& bytes) {
  RunContext run;
  ImportOptions options;
  options.ImportFileType = id;
  return Import(doc, id, bytes, options, run);
}

inline int Export(const CQuilloDoc& doc, int id, std::string& out, const ExportOptions& options, RunContext& run) {
  CByteSink sink;
  const int r = ExportDocument(doc, &GetDocFormatTable(), id, options, sink, run.ctx);
  out = sink.Bytes();
  return r;
}

inline int Export(const CQuilloDoc& doc, int id, std::string& out) {
  RunContext run;
  ExportOptions options;
  return Export(doc, id, out, options, run);
}

// Two pop-on captions and their end.
inline std::string TwoCaptionsSrt() {
  return "1\r\n01:00:00,000 --> 01:00:02,000\r\nHello world\r\n\r\n"
         "2\r\n01:00:03,000 --> 01:00:05,000\r\nSecond caption\r\n\r\n";
}

inline CQuilloDoc DocFromSrt(const std::string& srt) {
  CQuilloDoc doc;
  EXPECT_EQ(Import(doc, 65, srt), 0);
  return doc;
}

// The rows of the current program that hold text: plain text (lines joined by "|") and start time text.
inline std::vector<std::pair<std::string, std::string>> TextRows(const CQuilloDoc& doc) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    std::u16string text;
    doc.GetRowPlainText(r, text);
    if (text.empty()) continue;
    std::string t = Utf16ToUtf8(text);
    for (char& c : t)
      if (c == '\r' || c == '\n') c = '|';
    CTimecode tc;
    doc.GetStartTime(r, tc);
    rows.emplace_back(t, tc.GetText());
  }
  return rows;
}

// A media layer whose answers a test sets.
class CFakeMediaLayer : public IMediaCaptionLayer {
public:
  int nExtract = 0, nInsert = 0, nInfo = 0, nWorkflow = 0, nMpegId = 0;
  bool bMpegIdFound = true;
  MediaFileInfo info;
  MpegStreamStart start;
  std::string strExtractKwv;  // written to the extraction's output when nExtract is 0
  int nCalls = 0;
  // It reads and writes no media format.
  DocFormatReadFn FindReader(int) const override { return nullptr; }
  DocFormatWriteFn FindWriter(int) const override { return nullptr; }
  int Extract(const std::string&, const std::string& out, int, IReporter&) override {
    ++nCalls;
    if (nExtract == 0) WriteFile(out, strExtractKwv);
    return nExtract;
  }
  int Insert(const std::string&, const std::string& kwv, const std::string& out, int, int64_t, IReporter&) override {
    ++nCalls;
    if (nInsert == 0) WriteFile(out, "VIDEO+" + ReadFile(kwv));
    return nInsert;
  }
  int GetMediaInfo(const std::string&, MediaFileInfo& i) override {
    ++nCalls;
    i = info;
    return nInfo;
  }
  int RunEmbedCaptionsWorkflow(const std::string&, const std::string& kwv, const std::string& out,
                               const char*) override {
    ++nCalls;
    if (nWorkflow == 0) WriteFile(out, "MXF+" + ReadFile(kwv));
    return nWorkflow;
  }
  bool FindMpegId(IReporter&) override { return bMpegIdFound; }
  int RunMpegId(const std::string&, const std::string&, MpegStreamStart& s) override {
    s = start;
    return nMpegId;
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  static std::string ReadFile(const std::string& path) {
    std::string b;
    ReadWholeFile(path, b);
    return b;
  }
};

}  // namespace capdata
