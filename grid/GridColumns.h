// The caption grid's columns: ids, header texts, cell types and default width factors, the value slots of a
// row's V-chip trigger, the display-mode names and the grid's other fixed texts.
#pragma once

#include <string>

enum GridColumn : int {
  COL_NUMBER = 0,
  COL_START = 1,
  COL_STOP = 2,
  COL_DURATION = 3,
  COL_WPM = 4,
  COL_HPOS = 5,
  COL_VPOS = 6,
  COL_JUSTIFY = 7,
  COL_NOTES = 8,
  COL_DISPLAY = 9,
  COL_MODE_DATA = 10,
  COL_FONT = 11,
  COL_BACKGROUND = 12,
  COL_BGCOLOR = 13,
  COL_GAP1 = 14,
  COL_PULL = 15,
  COL_GAP2 = 16,
  COL_PUSH = 17,
  COL_GAP3 = 18,
  COL_COMPRESS = 19,
  COL_GAP4 = 20,
  COL_EXPAND = 21,
  COL_GAP5 = 22,
  COL_ALT_BREAK = 23,
  COL_GAP6 = 24,
  COL_TEXT = 25,
  COL_WEBTV = 26,
  COL_WINK = 27,
  COL_VCHIP = 28,
  // Value slots beyond the columns: the parts of a row's V-chip trigger.
  VALUE_VCHIP_SYSTEM = 29,
  VALUE_VCHIP_TV = 30,
  VALUE_VCHIP_MPAA = 31,
  VALUE_VCHIP_CANENG = 32,
  VALUE_VCHIP_CANFRE = 33,
  VALUE_VCHIP_CONTENT = 34,
};

inline constexpr int kGridColumns = 29;      // columns 0 to 28
inline constexpr int kGridValueSlots = 35;   // columns and the V-chip value slots

// Cell types (their control ids are string ids naming them).
enum class CellControl { RowHeader, Timecode, Static, Edit, Standard, PushPull, Caption };
inline constexpr int IDS_CTRL_PULL_UP = 39999;
inline constexpr int IDS_CTRL_PUSH_DOWN = 40000;
inline constexpr int IDS_CTRL_RTF = 40003;
inline constexpr int IDS_CTRL_SHRINK_LEFT = 40004;
inline constexpr int IDS_CTRL_GROW_RIGHT = 40005;
inline constexpr int IDS_CTRL_ALT_BREAK = 40006;
inline constexpr int IDS_CTRL_TIMECODE = 40007;
inline constexpr int IDS_CTRL_EDIT = 52512;
inline constexpr int IDS_CTRL_STATIC = 52513;

struct GridColumnInfo {
  int nId;
  const char* pszName;
  const char* pszHeader;
  CellControl control;
  int nControlId;
  double dWidthFactor;  // times the average character width of the standard font
};

const GridColumnInfo& GetGridColumnInfo(int nCol);

// TRUE for the columns of the time-code editor (Start, Stop, Duration).
inline bool IsTimecodeColumn(int nCol) { return nCol >= COL_START && nCol <= COL_DURATION; }
// TRUE for the spacer and button columns 14 to 24.
inline bool IsButtonOrGapColumn(int nCol) { return nCol >= COL_GAP1 && nCol <= COL_GAP6; }
inline bool IsButtonColumn(int nCol) { return IsButtonOrGapColumn(nCol) && (nCol % 2) == 1; }

// The name of a display mode as the Display column shows it ("Pop-On" .. "Load Graphic"; "Mode 11" for the
// one value the document accepts beyond the named ones).
std::string DisplayModeName(int nMode);

// Texts of the grid by string id: the messages of paste and clipboard, background names, command names.
inline constexpr int IDS_PASTE_MULTI_AREA = 20153;
inline constexpr int IDS_PASTE_SHAPE_ROWS = 9080;
inline constexpr int IDS_PASTE_SHAPE_COLUMN = 9081;
inline constexpr int IDS_PASTING_DATA = 189;
const char* GridStringText(int nId);
