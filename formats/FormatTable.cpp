// The format table: one row per format descriptor, ascending by format id (tests check order and uniqueness).
#include "formats/FormatTable.h"

#include <algorithm>
#include <iterator>

#include "formats/broadcast/CSccFile.h"

namespace {

const FormatDescriptor* const s_formatTable[] = {
    &g_SccFormatDvdCaption,  // 4 DVD Caption File (*.scc)
    &g_SccFormatDvdCc,       // 21 DVD Caption File (*.cc)
    &g_SccFormatRaw,         // 22 SCC without a wizard row
    &g_SccFormatT2Links,     // 95 DVD T2 Links File (*.scc), export only
    &g_SccFormatGla,         // 102 DirecTV GLA Subtitle File (*.gla)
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
