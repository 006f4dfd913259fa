// Opening a local document or a web page with the desktop's launcher (xdg-open, started with an argument
// vector, never through a shell). Tests install a hook that receives the target instead.
#pragma once

#include <functional>
#include <string>

// The path of a document installed in the program folder: the folder and the file name, or the file name
// alone when the folder is empty.
std::string ProgramFolderDocument(const std::string& strFolder, const std::string& strName);
// Starts the launcher on the target; FALSE when no launcher was found or it could not be started. A missing
// file is the launcher's to report.
bool OpenWithDesktop(const std::string& strTarget);
// While set, OpenWithDesktop calls the hook and starts nothing.
void SetDesktopOpenHook(std::function<bool(const std::string&)> hook);
