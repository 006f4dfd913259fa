// The spelling check of the caption text as a free function over the grid's rows: the rows and language
// asked for, each row's problems and the operator's decisions through the grid's host.
#pragma once

class CFormGridCore;

// Asks for the rows and the language and checks the caption text of each row (and on request the rest
// of the rows): TRUE when the check ran to its end. A row's changes are one undo step.
bool SpellCheck(CFormGridCore& grid);
