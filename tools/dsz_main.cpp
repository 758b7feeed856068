/*
 * Passes the command line to DszMain, with its messages on standard error.
 */
#include <cstdio>

#include "tools/dsz.h"

int main(int argc, char** argv) { return DszMain(argc, argv, stderr); }
