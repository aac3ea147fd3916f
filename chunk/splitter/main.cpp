/*
 * Hands over the command line and returns the result as exit status.
 */
#include "chunk/splitter/splitter.h"

int main(int argc, char** argv) { return splitter_main(argc, argv); }
