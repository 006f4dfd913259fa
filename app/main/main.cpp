// quillo: the batch converter for the text formats, and the way into the full program (the editor, the
// media and image formats), which it replaces itself with for every other command line (app/FullProgram.h).
#include <string>
#include <vector>

#include "app/CBatchApp.h"
#include "app/FullProgram.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!RunsWithoutMediaLayers(args)) return ExecFullProgram(argv);
  CBatchApp app;
#if !defined(__SANITIZE_ADDRESS__)
  app.SetEndsProcess(true);  // the leak checker of the sanitizer build sees every row freed
#endif
  return app.Run(args);
}
