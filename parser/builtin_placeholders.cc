// Stand-ins for the built-in routines that are not written yet: calling one
// ends the run.  Each definition goes away as the real routine lands.
#include "builtins/builtin.h"

#include "driver/msg.h"

namespace doro {

#define DORO_PLACEHOLDER(name) \
    Node *do_##name(Node *) { fatal_message("%s: not available yet", #name); }


#undef DORO_PLACEHOLDER

}  // namespace doro
