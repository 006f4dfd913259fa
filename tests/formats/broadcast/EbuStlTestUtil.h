// Helpers of the EBU STL tests: GSI and TTI blocks built field by field, documents of timed rows, and the
// reader and writer run in memory.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace ebutest {

// A GSI block of blanks with the fields a reader looks at.
inline std::string Gsi(const std::string& dfc = "STL25.01", char dsc = '0', const std::string& cct = "00",
                       const std::string& tns = "00001", const std::string& mnr = "14") {
  EbuGsiFields f;
  for (int k = 0; k < EbuGsiFields::kFieldCount; ++k) f.Set(static_cast<EbuGsiFields::Field>(k), "");
  f.Set(EbuGsiFields::CPN, "850");
  f.Set(EbuGsiFields::DFC, dfc);
  f.Set(EbuGsiFields::DSC, std::string(1, dsc));
  f.Set(EbuGsiFields::CCT, cct);
  f.Set(EbuGsiFields::LC, "09");
  f.Set(EbuGsiFields::TNS, tns);
  f.Set(EbuGsiFields::MNR, mnr);
  f.Set(EbuGsiFields::TCP, "00000000");
  std::string out(kEbuGsiSize, ' ');
  CEbuStlFile::PackGsi(f, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

struct Tti {
  int sn = 0;
  int ebn = 0xFF;
  int tci[4] = {0, 0, 1, 0};
  int tco[4] = {0, 0, 2, 0};
  int vp = 20;
  int jc = 2;
  std::vector<uint8_t> text;
};

inline std::string TtiBlock(const Tti& t) {
  EbuTtiHeader h;
  h.SN = static_cast<uint16_t>(t.sn);
  h.EBN = static_cast<uint8_t>(t.ebn);
  for (int k = 0; k < 4; ++k) h.TCI[k] = static_cast<uint8_t>(t.tci[k]), h.TCO[k] = static_cast<uint8_t>(t.tco[k]);
  h.VP = static_cast<uint8_t>(t.vp);
  h.JC = static_cast<uint8_t>(t.jc);
  std::string b(kEbuTtiSize, '\x8F');
  h.Build(reinterpret_cast<uint8_t*>(b.data()));
  std::memcpy(b.data() + 16, t.text.data(), std::min(t.text.size(), kEbuTextFieldSize));
  return b;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A document of no rows in a time-code mode.
inline void EmptyDoc(CQuilloDoc& doc, int nMode) {
  doc.GetProgram()->RemoveAllRows();
  doc.SetTimeCodeMode(nMode);
}

// Appends a row of text (plain, "\r" between lines; empty for a clear row) at a start time text.
inline void AddRow(CQuilloDoc& doc, const std::string& start, const std::u16string& text, float vert = -2.0f,
                   float horz = -1.0f) {
  doc.AddRow();
  const int r = doc.GetRowCount();
  if (!text.empty()) {
    CCaptionEditCtrl ctrl;
    ctrl.SetTextEx(text);
    doc.SetRowText(r, ctrl.GetRtf());
  }
  if (!start.empty()) doc.SetStartTime(r, CTimecode(start, doc.GetTimeCodeMode()));
  doc.SetVertPos(r, vert);
  doc.SetHorzPos(r, horz);
}

inline int Export(const CQuilloDoc& doc, const ExportOptions& options, std::string& out, IReporter* pReporter = nullptr) {
  CSilentReporter silent;
  FormatContext ctx(pReporter ? *pReporter : silent);
  CByteSink sink;
  const int r = CEbuStlFile::Write(doc, options, sink, ctx);
  out = sink.Bytes();
  return r;
}

inline int Import(const std::string& bytes, CQuilloDoc& doc, IReporter* pReporter = nullptr) {
  CSilentReporter silent;
  FormatContext ctx(pReporter ? *pReporter : silent);
  doc.GetProgram()->RemoveAllRows();
  CByteSource src(bytes.data(), bytes.size());
  ImportOptions io;
  return CEbuStlFile::Read(src, io, doc, ctx);
}

inline std::u16string PlainText(const CQuilloDoc& doc, int row) {
  std::u16string s;
  doc.GetRowPlainText(row, s);
  return s;
}

// The TTI blocks of a file.
inline std::vector<std::string> Blocks(const std::string& file) {
  std::vector<std::string> v;
  for (size_t off = kEbuGsiSize; off + kEbuTtiSize <= file.size(); off += kEbuTtiSize)
    v.push_back(file.substr(off, kEbuTtiSize));
  return v;
}

// The text field of a block up to its first 0x8F.
inline std::vector<uint8_t> TextOf(const std::string& block) {
  std::vector<uint8_t> v;
  for (size_t i = 16; i < block.size() && uint8_t(block[i]) != 0x8F; ++i) v.push_back(uint8_t(block[i]));
  return v;
}

}  // namespace ebutest
