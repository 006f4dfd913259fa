// Stands in for the outside AAF generator in the tests: started as "QoAafGen MXF AAF", it appends its
// arguments, one a line, to the file $QUILLO_FAKE_AAF_LOG, copies the MXF file to $QUILLO_FAKE_AAF_KEEP when
// that is set, and writes the AAF file ("FAKE AAF " and the MXF file's size) unless $QUILLO_FAKE_AAF_WITHHOLD
// is set.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("QUILLO_FAKE_AAF_LOG")) {
    std::ofstream out(log, std::ios::app);
    for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
  }
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string mxf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return 3;
  if (const char* keep = std::getenv("QUILLO_FAKE_AAF_KEEP")) std::ofstream(keep, std::ios::binary) << mxf;
  if (std::getenv("QUILLO_FAKE_AAF_WITHHOLD")) return 0;
  std::ofstream(argv[2], std::ios::binary) << "FAKE AAF " << mxf.size();
  return 0;
}
