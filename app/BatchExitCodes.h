// The one table that turns the error id of a reader, a writer or a job step into the batch exit code. Codes 0
// to 255 are the process exit status as they are; an id that the table does not list is the job's result as it
// stands (above 255 the process exits 255 and prints the id with its text).
#pragma once

enum class BatchPhase {
  Open,    // opening the import file as the document
  Export,  // the export of the job
};

int BatchExitCodeOf(int nErrorId, BatchPhase phase);
// TRUE for an exit code the table gives above 255 (501: HD video without the HD target): a code, not a
// string-table id, whose step printed its reason.
bool IsBatchExitCodeAbove255(int nCode);
