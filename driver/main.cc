// Start-up and run.
#include "driver/main.h"

#include <cstdio>
#include <cstdlib>

namespace doro {

int main_program(int, char **) {
    std::fputs("doro: cannot run programs yet\n", stderr);
    std::exit(2);
}

}  // namespace doro
