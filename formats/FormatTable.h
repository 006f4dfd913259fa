// The format table: every import/export format descriptor of the system, in format-id order, in one list.
// The batch -ImportType= / -ExportType= switches, the document's import and export dispatch and the format
// choosers all look formats up here. Adding a format means adding its file pair and one row of this table.
#pragma once

#include <span>

#include "document/ImportExportDispatch.h"
#include "formats/common/FormatDescriptor.h"

// All descriptors, ascending by id; each id appears once.
std::span<const FormatDescriptor* const> GetFormatTable();

// The descriptor of a format id, or null when the system has no reader or writer for it.
const FormatDescriptor* FindFormatDescriptor(int nId);

// The descriptor of an importable (or exportable) format id, or null.
const FormatDescriptor* FindImportFormat(int nId);
const FormatDescriptor* FindExportFormat(int nId);

// The format table as the document's import and export dispatchers see it.
class CFormatTable : public IDocFormatTable {
public:
  DocFormatReadFn FindReader(int nFormatId) const override;
  DocFormatWriteFn FindWriter(int nFormatId) const override;
};

// The one table object the document's dispatchers are given.
const IDocFormatTable& GetDocFormatTable();
