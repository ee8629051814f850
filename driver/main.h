// Start-up, the run of BEGIN, the record loop and END, and the exit status.
#pragma once

namespace doro {

// The whole run; ends the process.
[[noreturn]] int main_program(int argc, char **argv);

}  // namespace doro
