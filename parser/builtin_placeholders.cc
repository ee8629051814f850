// Stand-ins for the built-in routines that are not written yet: calling one
// ends the run.  Each definition goes away as the real routine lands.
#include "builtins/builtin.h"

#include "driver/msg.h"

namespace doro {

#define DORO_PLACEHOLDER(name) \
    Node *do_##name(Node *) { fatal_message("%s: not available yet", #name); }

DORO_PLACEHOLDER(atan2)
DORO_PLACEHOLDER(cos)
DORO_PLACEHOLDER(exp)
DORO_PLACEHOLDER(gensub)
DORO_PLACEHOLDER(gsub)
DORO_PLACEHOLDER(int)
DORO_PLACEHOLDER(log)
DORO_PLACEHOLDER(rand)
DORO_PLACEHOLDER(sin)
DORO_PLACEHOLDER(sqrt)
DORO_PLACEHOLDER(srand)
DORO_PLACEHOLDER(strftime)
DORO_PLACEHOLDER(sub)
DORO_PLACEHOLDER(system)
DORO_PLACEHOLDER(systime)

#undef DORO_PLACEHOLDER

}  // namespace doro
