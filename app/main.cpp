/*
 * Program entry: passes the arguments to dorka::app::main and returns its status.
 */
#include "app/cli.h"

int main(int argc, char** argv) {
  return dorka::app::main(argc, argv);
}
