// The run of a parsed program: BEGIN, the record loop, END, the closing
// step and the exit status.
#include "driver/main.h"

#include <cstdlib>

#include "interp/exec.h"
#include "io/io.h"
#include "parser/tree.h"
#include "records/record.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

// The record loop between BEGIN and END.  Rules that close the current
// input (`close(FILENAME)`, `nextfile`) leave no main source, and the next
// call of next_main_source goes on with the next operand; a plain getline
// may already have opened it.
static void main_record_loop() {
    while (InputSource *iop = next_main_source(false)) {
        if (read_main_record(iop) != 0) continue;  // exhausted: the next call moves on
        int result = execute(main_rules);
        if (result == EXECUTE_EXIT || exit_requested) break;
        if (result == EXECUTE_NEXTFILE) skip_to_next_file();
    }
}

void run_program() {
    // Messages before the first statement runs (opening the first input
    // file) name no program line.
    cur_source_name = nullptr;
    cur_source_line = 0;
    if (begin_rules != nullptr) {
        in_BEGIN = 1;
        (void)execute(begin_rules);
        in_BEGIN = 0;
    }
    // With only BEGIN rules no input is read; `exit` in BEGIN skips it too.
    if (!exit_requested && (main_rules != nullptr || end_rules != nullptr)) main_record_loop();
    if (end_rules != nullptr) {  // also after `exit`
        in_END = 1;
        (void)execute(end_rules);
        in_END = 0;
    }
    if (close_all_at_exit() != 0 && exit_status == 0) exit_status = 1;
    std::exit(exit_status);
}

}  // namespace doro
