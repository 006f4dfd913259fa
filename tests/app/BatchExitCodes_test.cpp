// The exit-code table: every error id a reader, writer or the job returns today, with the exit code the
// batch run gives it.
#include "app/BatchExitCodes.h"

#include <gtest/gtest.h>

#include "app/CommandLineValidation.h"
#include "document/FormatContext.h"
#include "formats/broadcast/CSccFile.h"

namespace {

TEST(BatchExitCodes, EveryKnownErrorIdHasItsCode) {
  struct {
    int nError;
    BatchPhase phase;
    int nExit;
  } cases[] = {
      {0, BatchPhase::Open, 0},
      {0, BatchPhase::Export, 0},
      {kErrImportFailed, BatchPhase::Open, BATCH_OPEN_FAILED},  // any reader failure opens nothing
      {9058, BatchPhase::Open, BATCH_OPEN_FAILED},
      {kErrFormatNotAvailable, BatchPhase::Open, BATCH_OPEN_FAILED},
      {kErrFormatNotAvailable, BatchPhase::Export, 200},
      {kErrExportFailed, BatchPhase::Export, 200},
      {kErrFormatOrder, BatchPhase::Export, 200},       // SubRip, YouTube, Echo360, SCC: times out of order
      {kErrFormatRowFormat, BatchPhase::Export, 200},   // a row the caption device cannot format
      {CSccFile::kErrorExport, BatchPhase::Export, 200},
      {kErrFormatOutputFile, BatchPhase::Export, 201},  // the output file cannot be created
      {kErrFormatNoRows, BatchPhase::Export, 205},      // WebVTT: no rows
      {803, BatchPhase::Export, 803},                   // ids the table does not list stand as they are
      {9920, BatchPhase::Export, 9920},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BatchExitCodeOf(c.nError, c.phase), c.nExit) << c.nError << " " << static_cast<int>(c.phase);
}

}  // namespace
