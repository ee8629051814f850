// Fuzz target `format`: a printf format and its arguments through the
// format engine, in this process.  The input is the format, then for each
// argument a NUL byte, a kind byte and the argument's text: 'n' a number
// (the text as strtod reads it), 'i' user input that may look numeric,
// anything else a string.  The arguments are used round and round, so a
// format never runs out of them; widths and precisions of more than five
// digits (and, with `*`, arguments above 100000) are skipped: they only
// ask for gigabytes of padding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/state.h"
#include "values/format.h"
#include "values/node.h"

using namespace doro;

namespace {

bool has_long_digit_run(const char *p, size_t n) {
    size_t run = 0;
    for (size_t i = 0; i < n; i++) {
        run = (p[i] >= '0' && p[i] <= '9') ? run + 1 : 0;
        if (run > 5) return true;
    }
    return false;
}

Node *argument_value(char kind, const std::string &text) {
    if (kind == 'n') return make_number_node(std::strtod(text.c_str(), nullptr), MALLOC | NUM | NUMBER);
    Node *v = make_str_node(text.data(), text.size(), 0);
    if (kind == 'i') v->flags = static_cast<uint16_t>((v->flags & ~STRING) | MAYBE_NUM);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    init_values();
    CONVFMT_index = fmt_index(make_str_node("%.6g", 4, 0));
    CONVFMT_text = fmt_list_entry(CONVFMT_index)->stptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    const char *end = text + size;
    const char *nul = static_cast<const char *>(std::memchr(text, '\0', size));
    size_t format_size = nul != nullptr ? static_cast<size_t>(nul - text) : size;
    if (has_long_digit_run(text, format_size)) return 0;
    bool star = std::memchr(text, '*', format_size) != nullptr;

    std::vector<Node *> values;
    for (const char *p = nul; p != nullptr && p < end && values.size() < 64;) {
        const char *start = p + 1;
        const char *next = static_cast<const char *>(std::memchr(start, '\0', static_cast<size_t>(end - start)));
        const char *stop = next != nullptr ? next : end;
        char kind = start < stop ? *start : 's';
        std::string arg(start < stop ? start + 1 : stop, stop);
        values.push_back(argument_value(kind, arg));
        p = next;
    }
    if (values.empty()) values.push_back(argument_value('s', ""));
    bool too_wide = false;
    for (Node *v : values)
        if (star && std::fabs(to_number(v)) > 100000) too_wide = true;

    Node *result = nullptr;
    std::vector<Node *> cells;
    if (!too_wide) {
        for (Node *v : values) {
            Node *cell = newnode(Node_expression_list);
            cell->left = v;
            cells.push_back(cell);
        }
        for (size_t i = 0; i < cells.size(); i++) cells[i]->right = cells[(i + 1) % cells.size()];
        result = format_tree(text, format_size, cells[0], value_as_is);
        if (result->stptr[result->str_len] != '\0') __builtin_trap();  // results are terminated
        release_node(result);
    }
    for (Node *cell : cells) freenode(cell);
    for (Node *v : values) release_node(v);
    return 0;
}
