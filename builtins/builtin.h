// The built-in functions as the parser sees them: one routine per name of
// the keyword table.  Each receives its unevaluated argument list (a chain
// of Node_expression_list cells, possibly absent) as rewritten by
// `make_builtin_call`, and returns a TEMP value the caller releases.
//
// ORDER BUILTIN: every TK_BUILTIN and TK_LENGTH row of `keyword_table`
// (parser/lexer.cc) holds one of these routines, or close or fflush, which
// are io's (io/io.h).
#pragma once

#include "values/node.h"

namespace doro {

Node *do_atan2(Node *args);
Node *do_cos(Node *args);
Node *do_exp(Node *args);
Node *do_gensub(Node *args);
Node *do_gsub(Node *args);
Node *do_index(Node *args);
Node *do_int(Node *args);
Node *do_length(Node *args);
// length's result in numeric context (c += length(s)): no node.
double length_number(Node *args);
Node *do_log(Node *args);
Node *do_match(Node *args);
Node *do_rand(Node *args);
Node *do_sin(Node *args);
Node *do_split(Node *args);
Node *do_sprintf(Node *args);
Node *do_sqrt(Node *args);
Node *do_srand(Node *args);
Node *do_strftime(Node *args);
Node *do_sub(Node *args);
Node *do_substr(Node *args);
Node *do_system(Node *args);
Node *do_systime(Node *args);
Node *do_tolower(Node *args);
Node *do_toupper(Node *args);

}  // namespace doro
