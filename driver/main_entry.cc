// Process entry: hands the command line to the driver.
#include "driver/main.h"

int main(int argc, char **argv) { return doro::main_program(argc, argv); }

#ifdef DORO_SANITIZE
// A sanitizer report ends the run by abort, so it can never pass for an
// ordinary status 1 in a test.
extern "C" const char *__asan_default_options() { return "abort_on_error=1"; }
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:abort_on_error=1:print_stacktrace=1"; }
#endif
