// Window messages between the caption grid and the main view (WM_USER + n).
#pragma once

#include "ui/core/CMessageQueue.h"

inline constexpr unsigned WM_GRID_ROW_CHANGED = WM_USER + 7;     // wParam the row, lParam the text cell control
inline constexpr unsigned WM_SET_CODI_FONT = WM_USER + 9;        // run the Codi font command
inline constexpr unsigned WM_GRID_PASTE_TEXT = WM_USER + 25;     // wParam selection start, lParam selection end
inline constexpr unsigned WM_GRID_SEND_ROW = WM_USER + 28;       // send the typed row (wParam) and open the next
inline constexpr unsigned WM_VIEW_RELAYOUT = WM_USER + 43;       // lay the view out again
inline constexpr unsigned WM_GRID_ACTIVATE_TEXT = WM_USER + 45;  // make the current row's text cell active
