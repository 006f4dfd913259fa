// The program's window resources: installs the string table, the menus, the toolbars and the dialog
// templates of app/resources/ into the window layer (once, at the start of the interactive face).
#pragma once

void InstallAppResources();
