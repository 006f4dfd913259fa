// Trigger list and AppTek XML imports.
#include "formats/broadcast/CTriggerListImport.h"

#include "codec/WebTvLink.h"
#include "document/CQuilloDoc.h"
#include "document/CWebTVTriggerList.h"
#include "document/ImportOptions.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

// Brings in two kinds of file whose content is parsed elsewhere. LoadTriggerList rebuilds the
// file's single link in normal form, appends two rows for the start and end times, and ties the
// link to the first through its id in the trigger pool. Text that does not parse as a link still
// gives both rows, with id 0 and a result of 0. LoadAppTekXml rewinds the file and passes it to
// the reader in the context.
int LoadTriggerList(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  if (source.Size() > kMaxTriggerListBytes) {
    ctx.Reporter().Log("Trigger list import: the file is larger than 64 KiB");
    return kErrImportFailed;
  }
  const int mode = doc.GetTimeCodeMode();
  const CTimecode start(options.ExportStartTimeCode, mode);
  const CTimecode end(options.ExportEndTimeCode, mode);
  // Each byte is the character of its value, after the "1" of the version-1 form.
  std::u16string text = u"1";
  for (size_t i = 0; i < source.Size(); ++i) text.push_back(static_cast<char16_t>(source.Data()[i]));
  WebTvLinkFields fields;
  std::u16string link;
  if (ParseWebTvLink(text, true, fields)) {
    fields.m_bVersion1 = true;
    link = BuildWebTvLink(fields, true);
  }
  CGridRow* first = doc.AddRow();
  if (!first) return kErrImportFailed;
  // Row numbers count from 1, so the count right after AddRow is the number of the new row, also
  // when the program already had rows.
  const int firstRow = doc.GetRowCount();
  doc.SetStartTime(firstRow, start);
  if (!doc.AddRow()) return kErrImportFailed;
  doc.SetStartTime(doc.GetRowCount(), end);
  uint16_t id = 0;
  if (!link.empty()) {
    CWebTVTriggerList* pool = doc.GetWebTVTriggerList();
    if (!pool) return kErrImportFailed;
    // A link already in the pool keeps its id, so importing the same link again shares one entry.
    if (const CWebTVTrigger* existing = pool->FindByLink(link))
      id = existing->m_wId;
    else
      pool->FindOrAdd(link, id);
  }
  doc.SetWebTVLink(firstRow, id);
  return 0;
}

int LoadAppTekXml(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  if (!ctx.pAppTekXml) {
    ctx.Reporter().Log("AppTek XML import: the speech services' XML reader is not available in this build");
    return kErrImportFailed;
  }
  source.Seek(0);
  return ctx.pAppTekXml->Import(source, doc, ctx);
}

// Both tables have a null probe and a null writer: neither format is recognised by content or
// exported.
const FormatFunctions g_TriggerListFunctions = {nullptr, LoadTriggerList, nullptr,
                                                FormatCap_None, FormatOpt_None};
const FormatFunctions g_AppTekXmlFunctions = {nullptr, LoadAppTekXml, nullptr,
                                              FormatCap_None, FormatOpt_None};
