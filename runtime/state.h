// The run state every module reads: the mode flags set by options, where
// the run is (BEGIN, END, exit), the record counters, and the handles of the
// 18 built-in variables with the hooks that run after an assignment to one
// of the special variables.  The driver sets the flags, creates the
// variables and fills in the hooks at start-up; the modules that read a
// variable hold its handle from here.
#pragma once

#include <cstdint>

#include "values/node.h"

namespace doro {

// Mode flags (0 or 1), set by options; opt_posix implies opt_traditional
// once option handling is over.
extern int32_t opt_traditional;
extern int32_t opt_posix;
extern int32_t opt_lint;
extern int32_t opt_lint_old;
extern int32_t opt_intervals;
extern int32_t opt_nostalgia;
// --csv: records and fields are read as comma-separated values (RFC 4180);
// FS, FIELDWIDTHS and RS are not used.
extern int32_t opt_csv;

// Where the run is: inside the BEGIN or END rules, after `exit`.
extern bool in_BEGIN;
extern bool in_END;
extern bool exit_requested;
extern int32_t exit_status;

// IGNORECASE is on: comparisons and matching fold case.  Set by its hook.
extern bool ignore_case;

// Record counters: NR over the whole input, FNR within the current file.
extern long NR;
extern long FNR;

// Handles of the built-in variables (the variable nodes themselves), and of
// ARGV and ARGC, entered at start-up.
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
extern Node *ARGV_node;
extern Node *ARGC_node;

// What runs after a value is stored into a special variable.
using AssignHook = void (*)();

// The hook of each special-variable type (Node_NF .. Node_CONVFMT), filled
// in by start-up from its table of built-in variables.
extern AssignHook special_var_hooks[Node_CONVFMT - Node_NF + 1];

// The hook run after each assignment to a variable of this type, or none.
inline AssignHook assignment_hook(uint32_t type) {
    return is_special_var_type(type) ? special_var_hooks[type - Node_NF] : nullptr;
}

}  // namespace doro
