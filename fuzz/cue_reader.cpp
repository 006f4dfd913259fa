// Fuzz target: the SubRip, YouTube subtitle script and WebVTT readers of batch mode on arbitrary bytes. The
// first byte picks the format; a document read without an error is written again in the same format, and
// what that writes must read again without an error.
#include "FuzzImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr int kIds[] = {59, 65, 91};
  CFuzzInput in(data, size);
  const int id = kIds[in.Byte() % 3];
  ImportOptions options;
  CQuilloDoc doc;
  if (FuzzRead(id, in.Rest(), options, doc) != 0) return 0;
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  DocFormatWriteFn write = GetDocFormatTable().FindWriter(id, ctx);
  if (!write) std::abort();
  ExportOptions exportOptions;
  CByteSink sink;
  if (write(doc, exportOptions, sink, ctx) != 0) return 0;  // e.g. times out of order
  CQuilloDoc again;
  if (FuzzRead(id, CByteSource(sink.Bytes()), options, again) != 0) std::abort();
  return 0;
}
