// What the batch-import fuzz targets share: the options chosen from the input's first bytes, and a reader of
// the format registry run on the rest into a fresh document, as the import dispatcher runs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

// The input's leading bytes, taken one at a time (0 when they run out).
class CFuzzInput {
public:
  CFuzzInput(const uint8_t* data, size_t size) : m_p(data), m_n(size) {}
  uint8_t Byte() {
    if (m_n == 0) return 0;
    --m_n;
    return *m_p++;
  }
  CByteSource Rest() const { return CByteSource(m_p, m_n); }

private:
  const uint8_t* m_p;
  size_t m_n;
};

// Reads `source` as format `nFormatId` into `doc` (emptied first). Every row the reader left must hold rich
// text that reads back consistent. Returns the reader's error id.
inline int FuzzRead(int nFormatId, CByteSource source, const ImportOptions& options, CQuilloDoc& doc,
                    IAppTekXmlImporter* pAppTekXml = nullptr) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ctx.pAppTekXml = pAppTekXml;
  DocFormatReadFn read = GetDocFormatTable().FindReader(nFormatId, ctx);
  if (!read) std::abort();
  for (int p = 0; p < kProgramCount; ++p) doc.GetProgram(p)->RemoveAllRows();
  const int err = read(source, options, doc, ctx);
  for (int i = 1; i <= doc.GetRowCount(); ++i) {
    std::string rtf;
    if (!doc.GetRowText(i, rtf)) std::abort();
    if (rtf.empty()) continue;
    CCaptionEditCtrl ctrl;
    ctrl.SetRtf(rtf);
    if (!ctrl.Content().IsConsistent()) std::abort();
  }
  return err;
}
