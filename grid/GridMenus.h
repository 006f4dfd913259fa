// The grid's popup menus as data: the time-code, editing, display-mode, justification, position, trigger,
// live and background menus that its cells open.
#pragma once

#include "ui/core/Resources.h"

// The tree of one popup menu (its items at depth 0); empty for an unknown id.
MenuNode LoadGridMenu(int nMenu);
