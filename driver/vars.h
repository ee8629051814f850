// The built-in variables: the one table that gives each its name, type,
// initial value and assignment hook, and the start-up step that creates
// them.
#pragma once

namespace doro {

// Creates the 18 variables in their fixed order, enters them in the symbol
// table, records their handles and hooks (runtime/state.h) and runs the
// hooks that prepare the state they stand for.
void create_builtin_vars();

}  // namespace doro
