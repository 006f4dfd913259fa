// The final check before delivery as free functions over the grid's rows (see GridFinalCheck.cpp for what is
// checked). Each problem selects its rows and asks through the grid's host; the fixes are one undo step.
#pragma once

class CFormGridCore;

// Asks for the rows, checks them (and on request the rest): TRUE when every checked range passed.
bool FinalCheck(CFormGridCore& grid);
// Checks the rows; FALSE when the operator stopped it.
bool FinalCheckRange(CFormGridCore& grid, int nFirst, int nLast);
