// Process entry: hands the command line to the driver.
#include "driver/main.h"

int main(int argc, char **argv) { return doro::main_program(argc, argv); }
