// quillo-probe formats: one line per format id of the registry: id, name, "read"/"-", "write"/"-", and which of
// them batch mode takes ("batch-import", "batch-export").
#include <cstdio>

#include "formats/FormatRegistry.h"
#include "tools/probe/Probe.h"

int ProbeFormats(const ProbeArgs& args) {
  if (!args.empty()) return ProbeUsage("formats");
  for (const FormatDescriptor* d : GetFormatRegistry()) {
    const FormatRowText* row = d->Row();
    std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", d->nId, row ? row->pszName : "", d->CanImport() ? "read" : "-",
                d->CanExport() ? "write" : "-", d->Has(FormatBatch_Import) ? "batch-import" : "-",
                d->Has(FormatBatch_Export) ? "batch-export" : "-");
  }
  return 0;
}
