// The built-in variables and the run state shared across the interpreter:
// mode flags, the handles of the 18 built-in variables, the record counters.
// Start-up creates the variables once (`create_builtin_vars`); the modules
// that read one hold its handle from here.
#pragma once

#include <cstdint>

#include "interp/eval.h"
#include "values/node.h"

namespace doro {

// Mode flags (0 or 1), set by options; opt_posix implies opt_traditional
// once option handling is over.
extern int opt_traditional;
extern int opt_posix;
extern int opt_lint;
extern int opt_lint_old;
extern int opt_intervals;
extern int opt_nostalgia;

// Run state.
extern int in_BEGIN;
extern int in_END;
extern int exit_requested;
extern int32_t exit_status;
extern int output_is_tty;
extern int error_count;

// The three rule lists built by the parser; each may be absent.
extern Node *begin_rules;
extern Node *main_rules;
extern Node *end_rules;

// Record counters: NR over the whole input, FNR within the current file.
extern long NR;
extern long FNR;

// Handles of the built-in variables (the variable nodes themselves).
extern Node *CONVFMT_node;
extern Node *NF_node;
extern Node *FIELDWIDTHS_node;
extern Node *NR_node;
extern Node *FNR_node;
extern Node *FS_node;
extern Node *RS_node;
extern Node *IGNORECASE_node;
extern Node *FILENAME_node;
extern Node *OFS_node;
extern Node *ORS_node;
extern Node *OFMT_node;
extern Node *RLENGTH_node;
extern Node *RSTART_node;
extern Node *SUBSEP_node;
extern Node *ARGIND_node;
extern Node *ERRNO_node;
extern Node *RT_node;

// The hook run after each assignment to a variable of this type, or none.
AssignHook assignment_hook(uint32_t type);

// Creates the 18 variables in their fixed order, running each creation hook.
void create_builtin_vars();

}  // namespace doro
