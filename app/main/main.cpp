// quillo: the caption editor, and the batch converter when started with options.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc > 1) {
    std::fprintf(stderr, "quillo: batch conversion is not available in this build\n");
    return 100;
  }
  std::fprintf(stderr, "quillo: the interactive editor is not available in this build\n");
  return 100;
}
