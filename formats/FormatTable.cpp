// The format table: one row per format descriptor, ascending by format id (tests check order and uniqueness).
#include "formats/FormatTable.h"

#include <algorithm>
#include <iterator>

#include "formats/broadcast/CSccFile.h"
#include "formats/timedtext/AsciiTextFile.h"
#include "formats/timedtext/CWebVtt.h"
#include "formats/timedtext/Echo360File.h"
#include "formats/timedtext/RtfFile.h"
#include "formats/timedtext/SubRipFile.h"
#include "formats/timedtext/YouTubeFile.h"

namespace {

const FormatDescriptor* const s_formatTable[] = {
    &g_SccFormatDvdCaption,  // 4 DVD Caption File (*.scc)
    &g_RtfFormat,            // 7 Rich Text Format (*.rtf)
    &g_AsciiTextFormat,      // 13 ASCII Text (*.txt)
    &g_SccFormatDvdCc,       // 21 DVD Caption File (*.cc)
    &g_SccFormatRaw,         // 22 SCC without a wizard row
    &g_YouTubeFormat,        // 59 Webcast - Google/YouTube Video Subtitle Script (*.srt)
    &g_SubRipFormat,         // 65 SubRip Video Subtitle Script (*.srt)
    &g_WebVttFormat,         // 91 Webcast - WebVTT (*.vtt)
    &g_SccFormatT2Links,     // 95 DVD T2 Links File (*.scc), export only
    &g_SccFormatGla,         // 102 DirecTV GLA Subtitle File (*.gla)
    &g_Echo360Format,        // 114 Webcast - Echo360 (*.echo), export only
};

}  // namespace

std::span<const FormatDescriptor* const> GetFormatTable() { return s_formatTable; }

const FormatDescriptor* FindFormatDescriptor(int nId) {
  auto it = std::lower_bound(std::begin(s_formatTable), std::end(s_formatTable), nId,
                             [](const FormatDescriptor* d, int id) { return d->nId < id; });
  if (it == std::end(s_formatTable) || (*it)->nId != nId) return nullptr;
  return *it;
}

const FormatDescriptor* FindImportFormat(int nId) {
  const FormatDescriptor* d = FindFormatDescriptor(nId);
  return d && d->CanImport() ? d : nullptr;
}

const FormatDescriptor* FindExportFormat(int nId) {
  const FormatDescriptor* d = FindFormatDescriptor(nId);
  return d && d->CanExport() ? d : nullptr;
}

DocFormatReadFn CFormatTable::FindReader(int nFormatId) const {
  const FormatDescriptor* d = FindImportFormat(nFormatId);
  return d ? d->pfnRead : nullptr;
}

DocFormatWriteFn CFormatTable::FindWriter(int nFormatId) const {
  const FormatDescriptor* d = FindExportFormat(nFormatId);
  return d ? d->pfnWrite : nullptr;
}

const IDocFormatTable& GetDocFormatTable() {
  static const CFormatTable table;
  return table;
}
