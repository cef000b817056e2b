// virtual-printer-sample bill|report|image: writes a sample job's bytes to standard output.
#include <cstdio>
#include <cstring>

#include "sample_jobs.hpp"

int main(int argc, char** argv) {
  using namespace morvenline::vprinter;
  // Exit code 2 means a usage error or an unknown job name; 1 means the bytes could not be
  // written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: virtual-printer-sample bill|report|image > job.bin\n");
    return 2;
  }
  Bytes bytes;
  if (std::strcmp(argv[1], "bill") == 0) {
    bytes = sample_bill();
  } else if (std::strcmp(argv[1], "report") == 0) {
    bytes = sample_report();
  } else if (std::strcmp(argv[1], "image") == 0) {
    bytes = sample_image_bill();
  } else {
    std::fprintf(stderr, "virtual-printer-sample: unknown job %s\n", argv[1]);
    return 2;
  }
  // A short write and a failed flush both count as failure, so a broken pipe or full disk is
  // reported.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout)) {
    std::fprintf(stderr, "virtual-printer-sample: cannot write the job\n");
    return 1;
  }
  return 0;
}
