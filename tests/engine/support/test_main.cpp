/*
 * Passes the command line to RunUpdateTests and returns its result as the exit code.
 */
#include "tests/engine/support/test_app.h"

int main(int argc, char** argv) { return RunUpdateTests(argc, argv); }
