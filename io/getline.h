// The getline expression in its six forms: plain `getline`, `getline var`,
// `getline < file`, `getline var < file`, `cmd | getline` and
// `cmd | getline var`.
//
// What each form sets:
//   getline                  $0 NF NR FNR
//   getline var              var NR FNR
//   getline < file           $0 NF
//   getline var < file       var
//   cmd | getline            $0 NF
//   cmd | getline var        var
//
// Called by the interpreter for Node_K_getline.
#pragma once

#include "values/node.h"

namespace doro {

// Evaluates a Node_K_getline (`left` = target or none, `right` =
// Node_redirect_input / Node_redirect_pipein or none): a TEMP number, 1 for
// a record, 0 at end of input, -1 for an error (ERRNO set unless
// --traditional).  A redirection that reached its end gives 0 until closed.
[[nodiscard]] Node *do_getline(Node *tree);

}  // namespace doro
