// trelm-os-update-cli-man-page TEMPLATE OUTPUT: writes the manual page of trelm-os-update-cli,
// its commands, options and exit statuses taken from the tool's own declaration of them. Run at
// build time.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/cli_options.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: trelm-os-update-cli-man-page TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream page;
  page << in.rdbuf();
  std::ofstream out(argv[2], std::ios::binary);
  out << Cli::ManPage(page.str());
  out.close();
  if (!in || !out) {
    std::fprintf(stderr, "trelm-os-update-cli-man-page: cannot read %s or write %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
