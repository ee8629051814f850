// The regexp front end.
#include "regex/re.h"

#include "driver/msg.h"
#include "driver/vars.h"

namespace doro {

SyntaxBits current_syntax = SYNTAX_DEFAULT;

void regexp_select_syntax() {
    SyntaxBits word = opt_posix ? SYNTAX_POSIX : opt_traditional ? SYNTAX_TRADITIONAL : SYNTAX_DEFAULT;
    if (opt_intervals) word |= SYN_INTERVALS;
    current_syntax = word;
}

void regexp_fatal(const char *message) { fatal_message("%s", message); }

}  // namespace doro
