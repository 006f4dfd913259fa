// Opening a local document or a web page with the desktop's launcher (ui/qt/DesktopOpen.h). Tests install a
// hook that receives the target instead.
#pragma once

#include <functional>
#include <string>

// The path of a document installed in the program folder: the folder and the file name, or the file name
// alone when the folder is empty.
std::string ProgramFolderDocument(const std::string& strFolder, const std::string& strName);
// Starts the launcher on the target: empty when it was started, else why not (naming the launcher). A hook
// that answers FALSE reads as a launcher that failed.
std::string OpenWithDesktop(const std::string& strTarget);
// While set, OpenWithDesktop calls the hook and starts nothing.
void SetDesktopOpenHook(std::function<bool(const std::string&)> hook);
