// Statement execution: rule lists with their patterns, blocks, `if`, the
// loops, `break`, `continue`, `next`, `nextfile`, `exit`, `return`,
// `delete`, `print`, `printf` and expression statements.
//
// Control transfers travel back up the statement walk as a small code
// (`Transfer`): a statement list stops at a non-zero code, a loop consumes
// `continue` and `break`, a function call consumes `return`, a rule list
// consumes `next` and `exit`, and the record loop consumes `nextfile`
// (EXECUTE_NEXTFILE below).  Only leaving a function body by `next`,
// `nextfile` or `exit` (or a compatibility-mode `break`/`continue`) throws:
// one RuleTransfer from the call to the rule being run.
//
// Callers: the driver (BEGIN and END rules), the record loop (main rules,
// once per record), and function calls (bodies).
#pragma once

#include "values/node.h"

namespace doro {

// Codes carried up the statement walk.  What receives each:
//   TRANSFER_CONTINUE, TRANSFER_BREAK  the innermost loop
//   TRANSFER_RETURN                    the innermost function call
//   TRANSFER_NEXT, TRANSFER_EXIT       the rule list
//   TRANSFER_NEXTFILE                  the rule list, which hands it on to
//                                      the record loop
enum Transfer : int {
    TRANSFER_NONE = 0,
    TRANSFER_CONTINUE,
    TRANSFER_BREAK,
    TRANSFER_RETURN,
    TRANSFER_NEXT,
    TRANSFER_EXIT,
    TRANSFER_NEXTFILE,
};

// Thrown by a function call whose body ended with TRANSFER_NEXT,
// TRANSFER_EXIT or TRANSFER_NEXTFILE, after every frame was left.
struct RuleTransfer {
    Transfer code;
};

// Results of `execute` on a rule list.
constexpr int EXECUTE_EXIT = 0;      // left by `exit`: stop reading records
constexpr int EXECUTE_NORMAL = 1;    // all rules tried, or left by `next`
constexpr int EXECUTE_NEXTFILE = 2;  // left by `nextfile`: go on with the next file

// Runs a rule list (or a single rule, or any statement tree); the result is
// one of the three above.  Sets the source position for messages as it goes.
int execute(Node *tree);

// Runs a statement tree and gives the transfer that ended it.
[[nodiscard]] Transfer exec_statement(Node *tree);

// The count of loops active in the current rule or function body; a
// function call saves it and starts its body with none.
extern int active_loops;

// The print and printf statements are io's (it evaluates their operands
// through this module); start-up hands the routines over.
extern void (*print_statement)(Node *tree);
extern void (*printf_statement)(Node *tree);

}  // namespace doro
