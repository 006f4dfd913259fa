// The window of the JWD import's program choice: six radio buttons, "Program A" to "Program F", OK and Cancel.
#pragma once

class CJwdOptionsDlg;
class QDialog;

// Shows the choice modally; TRUE on OK with the chosen program stored in `dlg`. The JWD reader calls it through
// CJwdOptionsDlg::SetPresenter (interactive mode only).
bool PresentJwdOptions(CJwdOptionsDlg& dlg);

// Called with the dialog once it is built and before it runs (tests choose and close it from here).
void SetJwdOptionsTestHook(void (*hook)(QDialog& dialog));
