/*
 * Passes the command line to run and exits with its result.
 */
#include "app/run.h"

int main(int argc, char** argv) { return brimvale::run(argc, argv); }
