// The caption grid's column table and fixed texts.
#include "grid/GridColumns.h"

namespace {

using C = CellControl;
// Entry i describes column i. GetGridColumnInfo indexes by position and never compares nId, so the
// entries must keep the order of GridColumn, and a new column needs its entry at its own number. A
// missing entry still compiles and leaves a zero-filled one at the end, with null text pointers.
// The last value is a factor, not a size: with an average character width of 10 units, Start is
// 126 units wide and a gap 8.
const GridColumnInfo kColumns[kGridColumns] = {
    {COL_NUMBER, "COL_NUMBER", "#", C::RowHeader, 0, 5.8},
    {COL_START, "COL_START", "Start", C::Timecode, IDS_CTRL_TIMECODE, 12.6},
    {COL_STOP, "COL_STOP", "Stop", C::Timecode, IDS_CTRL_TIMECODE, 12.6},
    {COL_DURATION, "COL_DURATION", "Duration", C::Timecode, IDS_CTRL_TIMECODE, 9.8},
    {COL_WPM, "COL_WPM", "WPM", C::Static, IDS_CTRL_STATIC, 5},
    {COL_HPOS, "COL_HPOS", "H", C::Static, IDS_CTRL_STATIC, 4},
    {COL_VPOS, "COL_VPOS", "V", C::Static, IDS_CTRL_STATIC, 4},
    {COL_JUSTIFY, "COL_JUSTIFY", "J", C::Static, IDS_CTRL_STATIC, 4},
    {COL_NOTES, "COL_NOTES", "Notes", C::Edit, IDS_CTRL_EDIT, 30},
    {COL_DISPLAY, "COL_DISPLAY", "Display", C::Static, IDS_CTRL_STATIC, 10},
    {COL_MODE_DATA, "COL_MODE_DATA", "Mode Data", C::Edit, IDS_CTRL_EDIT, 10},
    {COL_FONT, "COL_FONT", "Font", C::Static, IDS_CTRL_STATIC, 8},
    {COL_BACKGROUND, "COL_BACKGROUND", "Background", C::Static, IDS_CTRL_STATIC, 10},
    {COL_BGCOLOR, "COL_BGCOLOR", "BgColor", C::Standard, 0, 10},
    {COL_GAP1, "COL_GAP1", " ", C::Static, IDS_CTRL_STATIC, 0.8},
    {COL_PULL, "COL_PULL", "U", C::PushPull, IDS_CTRL_PULL_UP, 3},
    {COL_GAP2, "COL_GAP2", " ", C::Static, IDS_CTRL_STATIC, 0.8},
    {COL_PUSH, "COL_PUSH", "D", C::PushPull, IDS_CTRL_PUSH_DOWN, 3},
    {COL_GAP3, "COL_GAP3", " ", C::Static, IDS_CTRL_STATIC, 0.8},
    {COL_COMPRESS, "COL_COMPRESS", "C", C::PushPull, IDS_CTRL_SHRINK_LEFT, 3},
    {COL_GAP4, "COL_GAP4", " ", C::Static, IDS_CTRL_STATIC, 0.8},
    {COL_EXPAND, "COL_EXPAND", "E", C::PushPull, IDS_CTRL_GROW_RIGHT, 3},
    {COL_GAP5, "COL_GAP5", " ", C::Static, IDS_CTRL_STATIC, 0.8},
    {COL_ALT_BREAK, "COL_ALT_BREAK", "A", C::PushPull, IDS_CTRL_ALT_BREAK, 3},
    {COL_GAP6, "COL_GAP6", " ", C::Static, IDS_CTRL_STATIC, 0.8},
    {COL_TEXT, "COL_TEXT", "Caption/Subtitle", C::Caption, IDS_CTRL_RTF, 40},
    {COL_WEBTV, "COL_WEBTV", "WebTV", C::Static, IDS_CTRL_STATIC, 11.5},
    {COL_WINK, "COL_WINK", "Wink", C::Static, IDS_CTRL_STATIC, 8.2},
    {COL_VCHIP, "COL_VCHIP", "V-Chip", C::Static, IDS_CTRL_STATIC, 8.1},
};

// Indexed by mode number, 0 to 10. DisplayModeName repeats the size 11 as its bound, so the two
// must change together.
const char* const kDisplayModeNames[11] = {"Pop-On",    "Paint-On", "Roll-Up 2",   "Roll-Up 3",
                                           "Roll-Up 4", "Block Roll-Up", "Pass Through", "Fade In",
                                           "Fade Out",  "Fade In/Out",   "Load Graphic"};

}  // namespace

// The reference points into the constant table, so it stays valid for the life of the program.
const GridColumnInfo& GetGridColumnInfo(int nCol) {
  // A number outside the table gives the entry of column 0, with no sign to the caller. This
  // covers the V-chip value slots too: 30 is a valid value slot but not a column, and it yields
  // "COL_NUMBER".
  if (nCol < 0 || nCol >= kGridColumns) nCol = 0;
  return kColumns[nCol];
}

std::string DisplayModeName(int nMode) {
  if (nMode >= 0 && nMode < 11) return kDisplayModeNames[nMode];
  // 11 is one past the last name, so it must be answered before the fallback below.
  if (nMode == 11) return "Mode 11";
  // Other values, such as -1 or 12, read as "Pop-On", just like mode 0.
  return kDisplayModeNames[0];
}

// The result points to a string literal: it is not null and must not be freed, and a std::string
// can be built from it directly, as the GetDescription methods of the commands do.
const char* GridStringText(int nId) {
  switch (nId) {
    case IDS_PASTE_MULTI_AREA: return "Pasting is not possible for multi-area selections.";
    // Both shape ids share one text, so the message does not tell whether rows or columns
    // differed.
    case IDS_PASTE_SHAPE_ROWS:
    case IDS_PASTE_SHAPE_COLUMN: return "The Paste command failed because the copy and paste areas are different shapes.";
    case IDS_PASTING_DATA: return "Pasting data...";
    case 400: return "Normal";
    case 401: return "Black Box";
    case 402: return "Fill Row";
    case 403: return "Transparent";
    case 172: return "Formatting";
    case 231: return "Reformatting to Roll-up";
    case 605:
      return "This operation will remove any rows in the database that have no start time and no caption/subtitle "
             "text.\n\nAre you sure you want to continue?";
    case 185: return "Adjusting Time Code";
    case 186: return "Updating Font";
    case 900: return "The time code values have been rippled successfully.";
    case 901: return "The time code values have been converted successfully.";
    case 9020: return "No range selected for the current operation";
    case 9021: return "No start time has been entered for first row in the selected range.";
    case 9023: return "Invalid Start Time in the first row of the selected range.";
    case 9024: return "Invalid Start Time in the last row of the selected range.";
    case 9025: return "At least 2 rows must be selected to perform the operation.";
    case 9040:
      return "The merge operation could not be performed due to too many characters selected. \n\nSelect a "
             "smaller range and try again.";
    // The GetDescription methods of the grid commands ask for these ids by number, so a changed id
    // must be changed there as well. 21003 has no entry and gives the empty text.
    case 21000: return "SetGridValueCmd";
    case 21001: return "GridInsertRowCmd";
    case 21002: return "GridRemoveRowCmd";
    case 21004: return "TmEosSplitCmd";
    case 21005: return "RippleCmd";
    case 21006: return "AutoSplitRows";
    // An unknown id gives an empty text instead of null.
    default: return "";
  }
}
