// The main view's final check (32890 captions, 33013 subtitles: the "Verify Database" options, then the
// grid's check) and the page setup of the grid's printing (57605).
#pragma once

class CCapFormView;
class CQuilloApp;

void BuildCheckAndPrintCommands(CCapFormView& view, CQuilloApp& app);
