// The command ids by name, from the command list (ui/core/Commands.inc), and each command's key map
// name, menu text and tip by the same name (CommandName::ID_FILE_NEW is "New File"; nullptr where it has
// none). Every layer that routes commands (app, grid, devices) names them through this header.
#pragma once

enum CommandId : int {
#define QUILLO_COMMAND(symbol, id, name, menu, tip) symbol = id,
#include "ui/core/Commands.inc"
#undef QUILLO_COMMAND
};

namespace CommandName {
#define QUILLO_COMMAND(symbol, id, name, menu, tip) inline constexpr const char* symbol = name;
#include "ui/core/Commands.inc"
#undef QUILLO_COMMAND
}  // namespace CommandName

namespace CommandMenuText {
#define QUILLO_COMMAND(symbol, id, name, menu, tip) inline constexpr const char* symbol = menu;
#include "ui/core/Commands.inc"
#undef QUILLO_COMMAND
}  // namespace CommandMenuText

namespace CommandTip {
#define QUILLO_COMMAND(symbol, id, name, menu, tip) inline constexpr const char* symbol = tip;
#include "ui/core/Commands.inc"
#undef QUILLO_COMMAND
}  // namespace CommandTip

// The panes of the status bar, by their string ids (app/resources/ShellStrings.inc holds each pane's
// widest text), and the idle message of the first pane.
inline constexpr int ID_INDICATOR_DEVICE = 32021;          // the device's name
inline constexpr int ID_INDICATOR_CHANNEL = 32022;         // the caption channel
inline constexpr int ID_INDICATOR_READER_TIME_CODE = 32023;
inline constexpr int ID_INDICATOR_VIDEO_MODE = 32024;
inline constexpr int ID_INDICATOR_TIME_CODE_MODE = 32025;
inline constexpr int ID_INDICATOR_OPERATING_MODE = 32026;
inline constexpr int ID_INDICATOR_POSITION = 32027;        // vertical position, left and right indents
inline constexpr int ID_INDICATOR_COLUMN = 32028;          // the caret column of the caption being edited
inline constexpr int ID_INDICATOR_OUTPUT_MODE = 32029;
inline constexpr int ID_IDLE_MESSAGE = 57345;
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
