// The run state.
#include "runtime/state.h"

namespace doro {

// Defines the run state: as static objects, every flag and counter starts at zero and every handle
// and hook starts null until the driver sets it at start-up.
int32_t opt_traditional;
int32_t opt_posix;
int32_t opt_lint;
int32_t opt_lint_old;
int32_t opt_intervals;
int32_t opt_nostalgia;
int32_t opt_csv;

bool in_BEGIN;
bool in_END;
bool exit_requested;
int32_t exit_status;

bool ignore_case;

long NR;
long FNR;

Node *CONVFMT_node;
Node *NF_node;
Node *FIELDWIDTHS_node;
Node *NR_node;
Node *FNR_node;
Node *FS_node;
Node *RS_node;
Node *IGNORECASE_node;
Node *FILENAME_node;
Node *OFS_node;
Node *ORS_node;
Node *OFMT_node;
Node *RLENGTH_node;
Node *RSTART_node;
Node *SUBSEP_node;
Node *ARGIND_node;
Node *ERRNO_node;
Node *RT_node;
Node *ARGV_node;
Node *ARGC_node;

// A slot left null gives no hook for that type.
AssignHook special_var_hooks[Node_CONVFMT - Node_NF + 1];

}  // namespace doro
