// keld: a self-restoring diskette image.
#include "startup/entry.h"

int main(int argc, char** argv) { return keld::KeldMain(argc - 1, argv + 1); }
