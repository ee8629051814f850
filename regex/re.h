// The regexp front end: the dialect of the run, compiled regexps, and the
// one search operation the interpreter uses.
#pragma once

#include <cstddef>

#include "regex/syntax.h"

namespace doro {

// The syntax word of the run: chosen from the mode flags.
extern SyntaxBits current_syntax;

// Chooses the dialect from opt_posix, opt_traditional and opt_intervals and
// hands it to both regexp engines.
void regexp_select_syntax();

struct CompiledRegexp;
// Compiles AWK regexp text (`length` bytes followed by a NUL); `fold`
// compiles with case folding; `build_dfa` asks for the DFA.  Never returns
// on failure.
CompiledRegexp *make_regexp(const char *text, size_t length, int fold, int build_dfa);

}  // namespace doro
