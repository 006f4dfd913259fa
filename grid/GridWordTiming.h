// The grid's word-count timing as free functions over its rows: start times filled in between two known
// times in proportion to each row's words, rows restarted at a reading speed, and captions cut to a longest
// duration by blank rows. Each command is one undo step; its messages and dialogs go through the grid's host.
#pragma once

class CFormGridCore;

// Fills the start times of rows nFirst..nLast between nFirst's start and nLast's stop in proportion to
// their words: 0 done, 1 the operator declined the lowered minimum duration, -1 no start, -2 no stop,
// -3 start after stop, -4/-5 out of memory (each with its message shown; nothing written).
int FillInTimeCodes(CFormGridCore& grid, int nFirst, int nLast);
// Fills each run of rows without a start time between the timed rows around it; the first non-zero result.
int FillInClearedTimeCodes(CFormGridCore& grid, int nFirst, int nLast);
// Fill In Time Code: the selected rows between the first's and the last's start times.
void FillInTimeCode(CFormGridCore& grid);
// Time Code Reading Speed: the dialog's words per minute applied to its rows.
void SetReadingSpeed(CFormGridCore& grid);
void ApplyReadingSpeed(CFormGridCore& grid, int nFirst, int nLast, int nWpm);
// Blank rows so that no caption of the selected range lasts longer than the limit of the dialog.
void LimitDurations(CFormGridCore& grid);
