// quillo-full: the caption editor, and the batch converter when started with options (every format).
#include <string>
#include <vector>

#include "app/CQuilloApp.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CQuilloApp app;
  return app.Run(args);
}
