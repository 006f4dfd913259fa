// The format table: ascending unique ids, look-ups, and descriptors that say what they do.
#include <gtest/gtest.h>

#include <string>

#include "formats/FormatTable.h"

// Both one-way look-ups have to agree with the descriptor's own answer: FindImportFormat and
// FindExportFormat give null exactly when CanImport or CanExport says no.
TEST(FormatTable, IdsAscendAndAreUnique) {
  auto table = GetFormatTable();
  ASSERT_FALSE(table.empty());
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1]->nId, table[i]->nId) << "row " << i;
  for (const FormatDescriptor* d : table) {
    EXPECT_EQ(FindFormatDescriptor(d->nId), d);
    EXPECT_NE(d->pszName, nullptr);
    // Only the name must hold text; the extensions may be empty but not null.
    EXPECT_FALSE(std::string(d->pszName).empty()) << d->nId;
    EXPECT_NE(d->pszExtensions, nullptr) << d->nId;
    EXPECT_EQ(FindImportFormat(d->nId) != nullptr, d->CanImport());
    EXPECT_EQ(FindExportFormat(d->nId) != nullptr, d->CanExport());
  }
}

TEST(FormatTable, UnknownIdsHaveNoDescriptor) {
  for (int id : {-1, 0x7fffffff, 100000}) EXPECT_EQ(FindFormatDescriptor(id), nullptr) << id;
}
