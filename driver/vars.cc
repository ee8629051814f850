// The built-in variables: creation in their fixed order with their hooks,
// and the mode flags and run state every module reads.
#include "driver/vars.h"

#include <array>
#include <cstring>

#include "interp/eval.h"
#include "parser/symbol.h"
#include "records/field.h"
#include "records/record.h"

namespace doro {

int opt_traditional;
int opt_posix;
int opt_lint;
int opt_lint_old;
int opt_intervals;
int opt_nostalgia;

int in_BEGIN;
int in_END;
int exit_requested;
int32_t exit_status;
int output_is_tty;
int error_count;

Node *begin_rules;
Node *main_rules;
Node *end_rules;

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

namespace {

struct BuiltinVar {
    const char *name;
    Node **handle;
    uint32_t type;
    const char *text;  // initial string value, or none for a number
    double number;
    AssignHook at_creation;
};

// ORDER BUILTIN: the creation order of the built-in variables.
const std::array<BuiltinVar, 18> builtin_vars = {{
    {"CONVFMT", &CONVFMT_node, Node_CONVFMT, "%.6g", 0, update_CONVFMT},
    {"NF", &NF_node, Node_NF, nullptr, -1, update_NF},
    {"FIELDWIDTHS", &FIELDWIDTHS_node, Node_FIELDWIDTHS, "", 0, nullptr},
    {"NR", &NR_node, Node_NR, nullptr, 0, update_NR},
    {"FNR", &FNR_node, Node_FNR, nullptr, 0, update_FNR},
    {"FS", &FS_node, Node_FS, " ", 0, nullptr},
    {"RS", &RS_node, Node_RS, "\n", 0, update_RS},
    {"IGNORECASE", &IGNORECASE_node, Node_IGNORECASE, nullptr, 0, nullptr},
    {"FILENAME", &FILENAME_node, Node_var, "", 0, nullptr},
    {"OFS", &OFS_node, Node_OFS, " ", 0, update_OFS},
    {"ORS", &ORS_node, Node_ORS, "\n", 0, update_ORS},
    {"OFMT", &OFMT_node, Node_OFMT, "%.6g", 0, update_OFMT},
    {"RLENGTH", &RLENGTH_node, Node_var, nullptr, 0, nullptr},
    {"RSTART", &RSTART_node, Node_var, nullptr, 0, nullptr},
    {"SUBSEP", &SUBSEP_node, Node_var, "\034", 0, nullptr},
    {"ARGIND", &ARGIND_node, Node_var, nullptr, 0, nullptr},
    {"ERRNO", &ERRNO_node, Node_var, nullptr, 0, nullptr},
    {"RT", &RT_node, Node_var, "", 0, nullptr},
}};

}  // namespace

AssignHook assignment_hook(uint32_t type) {
    switch (type) {
    case Node_NF: return update_NF;
    case Node_FIELDWIDTHS: return set_FIELDWIDTHS;
    case Node_NR: return update_NR;
    case Node_FNR: return update_FNR;
    case Node_FS: return update_FS;
    case Node_RS: return update_RS;
    case Node_IGNORECASE: return update_IGNORECASE;
    case Node_OFS: return update_OFS;
    case Node_ORS: return update_ORS;
    case Node_OFMT: return update_OFMT;
    case Node_CONVFMT: return update_CONVFMT;
    default: return nullptr;
    }
}

void create_builtin_vars() {
    for (const BuiltinVar &v : builtin_vars) {
        Node *value = v.text != nullptr ? make_str_node(v.text, std::strlen(v.text), 0)
                                        : plain_number(v.number);
        Node *var = newnode(v.type);
        var->value = value;
        var->flags = SCALAR;
        *v.handle = symbol_install(const_cast<char *>(v.name), var);
        if (v.at_creation != nullptr) v.at_creation();
    }
}

}  // namespace doro
