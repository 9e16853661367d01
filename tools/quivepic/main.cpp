// quivepic: decode, encode, describe and generate the picture files.

#include "tools/quivepic/cli.h"

int main(int argc, char** argv) {
  return run_quivepic(argc, argv);
}
