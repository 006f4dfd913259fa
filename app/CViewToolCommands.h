// The main view's tools: Convert Time Code re-times every row from one frame rate and time-code mode to
// another (with the frame's progress); Upper/Lower Case, Select Row, the visible columns, the paste and
// frame-advance options, Snap Time Codes to Shot Changes, the VTR seek, Non-Linear Shrink Timecode (its
// anchors kept while the view lives) and Sort by Time Code. The view creates it with the grid's commands on
// its host (app/IViewHost.h) and has it register them there.
#pragma once

#include "app/ViewCommands.h"

#include <functional>
#include <string>

class IViewHost;
class CConfiguration;
class CFormGrid;
class CQuilloDoc;
class IViewFrame;
struct ConvertTimecodeValues;

class CViewToolCommands {
public:
  CViewToolCommands(IViewHost& host, IViewFrame& frame) : m_host(host), m_frame(frame) {}

  // Registers the commands on the view.
  void BuildCommands();
  // The commands as rows: id, update rule, action.
  ViewCommandTable Commands();
  // Convert Time Code over the current program: `edit` stands for the dialog (the command passes the real
  // one). TRUE when the rows were converted (and string 901 shown).
  using ConvertTimecodeDialogFn = std::function<bool(const CQuilloDoc*, ConvertTimecodeValues&)>;
  bool ConvertDocumentTimeCodes(const ConvertTimecodeDialogFn& edit);

private:
  CConfiguration* Config() const;
  CFormGrid* Grid() const;

  IViewHost& m_host;
  IViewFrame& m_frame;
  std::string m_strAnchors;  // the last anchors of Non-Linear Shrink Timecode
};
