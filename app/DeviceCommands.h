// The caption and subtitle device windows as the main window runs them. Selection and properties carry the
// current program's channel, pass-through mask and send flags into the facade's block and, after OK, back
// into the document, and save the device settings; the properties sheet gets the program's transcoder maps.
// InstallDeviceWindows gives the device windows the subtitle card's pages, the keyer's and the Cavena
// settings windows.
#pragma once

class CQuilloApp;
class CQuilloDoc;
class QWidget;

bool RunDeviceSelection(CQuilloApp& app, QWidget* pParent, bool bCaptionMode);
bool RunDeviceProperties(CQuilloApp& app, QWidget* pParent, bool bStartAtFontPage);
// The "Select Codi Font" window of a row's font number (0 default); its change button runs the
// properties on the Fonts page. TRUE on OK with nFont the choice.
bool RunCodiFontSelection(CQuilloApp& app, QWidget* pParent, int& nFont);

// The document's caption re-format pass with string nStringId (195 or 197) as its notice, each long row
// offered in the "exceeds 32 characters per line" box. The number of rows re-formatted.
int RunCaptionReformatPass(CQuilloDoc& doc, QWidget* pParent, int nStringId);

// The factories and editors of the device windows; Remove before the application's objects go.
void InstallDeviceWindows(CQuilloApp& app);
void RemoveDeviceWindows();
