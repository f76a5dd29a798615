/*
 * Runs the client on the standard streams, telling it whether standard error is a terminal.
 */
#include <unistd.h>

#include <iostream>

#include "cli/run_driver.h"

int main(int argc, char** argv) {
  return orvane::run_client(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
