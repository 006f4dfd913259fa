// quillo-probe commands of this topic: EBU STL files and the teletext pages built from a document.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/CTeletextCache.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "tools/probe/Probe.h"

// stl-dump FILE: the GSI fields ("CODE=value", bytes outside 0x20 to 0x7E as {XX}), then one line per TTI
// block: index, SN, EBN, TCI, TCO, VP, JC and the text field in hexadecimal up to its first 0x8F.
int ProbeStlDump(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("stl-dump FILE");
  std::string bytes;
  if (!ReadWholeFile(args[0], bytes)) {
    std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 1;
  }
  if (bytes.size() < kEbuGsiSize) {
    std::fprintf(stderr, "short GSI: %zu bytes\n", bytes.size());
    return 1;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  EbuGsiFields f;
  CEbuStlFile::UnpackGsi(p, f);
  for (int k = 0; k < EbuGsiFields::kFieldCount; ++k) {
    if (k == EbuGsiFields::SPARE || k == EbuGsiFields::UDA) continue;
    std::string v;
    for (unsigned char c : f.View(static_cast<EbuGsiFields::Field>(k))) {
      char buf[8];
      if (c >= 0x20 && c <= 0x7E) v.push_back(static_cast<char>(c));
      else std::snprintf(buf, sizeof buf, "{%02X}", c), v += buf;
    }
    std::printf("%s=%s\n", EbuGsiFields::kFields[k].pszCode, v.c_str());
  }
  size_t nBlock = 0;
  for (size_t off = kEbuGsiSize; off + kEbuTtiSize <= bytes.size(); off += kEbuTtiSize, ++nBlock) {
    const EbuTtiHeader h = EbuTtiHeader::Parse(p + off);
    std::string hex;
    for (size_t i = 16; i < kEbuTtiSize && p[off + i] != 0x8F; ++i) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02X", p[off + i]);
      if (!hex.empty()) hex.push_back(' ');
      hex += buf;
    }
    std::printf("TTI %zu SN=%u EBN=%02X TCI=%02u:%02u:%02u:%02u TCO=%02u:%02u:%02u:%02u VP=%u JC=%u TF=%s\n", nBlock,
                h.SN, h.EBN, h.TCI[0], h.TCI[1], h.TCI[2], h.TCI[3], h.TCO[0], h.TCO[1], h.TCO[2], h.TCO[3], h.VP,
                h.JC, hex.c_str());
  }
  if ((bytes.size() - kEbuGsiSize) % kEbuTtiSize)
    std::printf("trailing %zu bytes\n", (bytes.size() - kEbuGsiSize) % kEbuTtiSize);
  return 0;
}

// teletext-cache FILE.cap [TeletextNationalOption=N] [TeletextDoubleHeight=N]: builds the teletext pages of the
// current program and prints each cache item: its frame, then its 41-byte entries in hexadecimal, one a line.
int ProbeTeletextCache(const ProbeArgs& args) {
  const char* usage = "teletext-cache FILE.cap [TeletextNationalOption=N] [TeletextDoubleHeight=N]";
  if (args.empty()) return ProbeUsage(usage);
  ExportOptions options;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const size_t eq = a.find('=');
    if (eq == std::string::npos) return ProbeUsage(usage);
    const int v = std::atoi(a.c_str() + eq + 1);
    if (a.compare(0, eq, "TeletextNationalOption") == 0) options.TeletextNationalOption = v;
    else if (a.compare(0, eq, "TeletextDoubleHeight") == 0) options.TeletextDoubleHeight = v;
    else return ProbeUsage(usage);
  }
  CQuilloDoc doc;
  const int err = CNativeFile::Load(args[0], doc);
  if (err != 0) {
    std::fprintf(stderr, "Error: %d\n", err);
    return 1;
  }
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CTeletextCache cache;
  CEbuStlFile stl;
  const int result = stl.ExportToTeletextCache(doc, options, &cache, ctx);
  if (result != 0) {
    std::fprintf(stderr, "Error: %d\n", result);
    return 1;
  }
  for (const CTeletextCacheItem& item : cache.Items()) {
    std::printf("item %u entries %zu\n", item.m_nFrame, item.EntryCount());
    for (size_t e = 0; e < item.EntryCount(); ++e) {
      std::string hex;
      for (size_t i = 0; i < CTeletextCacheItem::kEntrySize; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", item.m_data[e * CTeletextCacheItem::kEntrySize + i]);
        hex += buf;
      }
      std::printf("  %s\n", hex.c_str());
    }
  }
  return 0;
}
