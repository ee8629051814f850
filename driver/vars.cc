// The built-in variables: creation in their fixed order with their hooks.
#include "driver/vars.h"

#include <array>
#include <cstring>

#include "interp/eval.h"
#include "parser/symbol.h"
#include "records/field.h"
#include "records/record.h"
#include "runtime/state.h"

namespace doro {

namespace {

struct BuiltinVar {
    const char *name;
    Node **handle;
    uint32_t type;
    const char *text;  // initial string value, or none for a number
    double number;
    AssignHook hook;   // after each assignment, or none
    bool at_creation;  // the hook also runs once when the variable is made
};

}  // namespace

// ORDER BUILTIN: the creation order of the built-in variables.
static const std::array<BuiltinVar, 18> builtin_vars = {{
    {"CONVFMT", &CONVFMT_node, Node_CONVFMT, "%.6g", 0, update_CONVFMT, true},
    {"NF", &NF_node, Node_NF, nullptr, -1, update_NF, true},
    {"FIELDWIDTHS", &FIELDWIDTHS_node, Node_FIELDWIDTHS, "", 0, set_FIELDWIDTHS, false},
    {"NR", &NR_node, Node_NR, nullptr, 0, update_NR, true},
    {"FNR", &FNR_node, Node_FNR, nullptr, 0, update_FNR, true},
    {"FS", &FS_node, Node_FS, " ", 0, assign_FS, false},
    {"RS", &RS_node, Node_RS, "\n", 0, update_RS, true},
    {"IGNORECASE", &IGNORECASE_node, Node_IGNORECASE, nullptr, 0, update_IGNORECASE, false},
    {"FILENAME", &FILENAME_node, Node_var, "", 0, nullptr, false},
    {"OFS", &OFS_node, Node_OFS, " ", 0, update_OFS, true},
    {"ORS", &ORS_node, Node_ORS, "\n", 0, update_ORS, true},
    {"OFMT", &OFMT_node, Node_OFMT, "%.6g", 0, update_OFMT, true},
    {"RLENGTH", &RLENGTH_node, Node_var, nullptr, 0, nullptr, false},
    {"RSTART", &RSTART_node, Node_var, nullptr, 0, nullptr, false},
    {"SUBSEP", &SUBSEP_node, Node_var, "\034", 0, nullptr, false},
    {"ARGIND", &ARGIND_node, Node_var, nullptr, 0, nullptr, false},
    {"ERRNO", &ERRNO_node, Node_var, nullptr, 0, nullptr, false},
    {"RT", &RT_node, Node_var, "", 0, nullptr, false},
}};

void create_builtin_vars() {
    // Every special-variable type has a row, and so a hook, before any runs.
    for (const BuiltinVar &v : builtin_vars)
        if (is_special_var_type(v.type)) special_var_hooks[v.type - Node_NF] = v.hook;
    for (const BuiltinVar &v : builtin_vars) {
        Node *value = v.text != nullptr ? make_str_node(v.text, std::strlen(v.text), 0)
                                        : plain_number(v.number);
        Node *var = newnode(v.type);
        var->value = value;
        var->flags = SCALAR;
        *v.handle = symbol_install(const_cast<char *>(v.name), var);
        if (v.at_creation) v.hook();
    }
}

}  // namespace doro
