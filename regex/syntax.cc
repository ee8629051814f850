// Compile-time checks of the dialect words and the case-folding table.
#include "regex/syntax.h"

namespace doro {

static_assert(case_fold_table['A'] == 'a' && case_fold_table['z'] == 'z');
static_assert(case_fold_table[0xC0] == 0xE0 && case_fold_table[0xDE] == 0xFE);
static_assert(case_fold_table[0xD7] == 0xD7 && case_fold_table[0xDF] == 0xDF);
static_assert((SYNTAX_POSIX & SYN_NO_BACKREFS) == 0 && (SYNTAX_TRADITIONAL & SYN_CLASS_NAMES) == 0);

}  // namespace doro
