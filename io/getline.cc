// The getline expression.
#include "io/getline.h"

#include <cstring>

#include "interp/eval.h"
#include "io/io.h"
#include "platform/platform.h"
#include "records/field.h"
#include "records/record.h"
#include "runtime/alloc.h"
#include "runtime/state.h"

namespace doro {

// Reports a failed getline: ERRNO holds the system's text.
static Node *getline_error(int error) {
    if (!opt_traditional) set_ERRNO(std::strerror(error));
    return temp_number(-1);
}

// Stores the record into the getline target: a plain variable directly,
// anything else through its slot and hook (a field makes $0 stale).  A
// plain variable's old node and text are used again when nobody else
// holds them: `while ((getline line < f) > 0)` then allocates nothing per
// record but a longer text needs (the malloc, free and node of each record
// took a quarter of such a loop).
static void store_target(Node *target, const char *text, long len) {
    size_t size = static_cast<size_t>(len);
    if (target->type != Node_var) {
        AssignHook hook = nullptr;
        // The record is taken first: finding the slot evaluates subscripts
        // and field numbers, which may close the source or read from it
        // (getline a[close(cmd)]) and so free or move the record's text.
        Node *value = make_str_node(text, size, 0);
        value->flags |= MAYBE_NUM;
        Node **slot = lhs_slot(target, &hook);
        store_value(slot, value, hook);
        return;
    }
    Node **slot = &target->value;
    Node *old = *slot;
    if ((old->flags & (MALLOC | PERM | TEMP | FIELD)) == MALLOC && (!(old->flags & STR) || old->str_refs == 1)) {
        char *buf = (old->flags & STR) ? old->stptr : nullptr;
        if (buf == nullptr || platform_block_size(buf) < size + 2)
            buf = static_cast<char *>(checked_realloc(buf, size + 2, "make_str_node", "r->stptr"));
        if (size > 0) std::memcpy(buf, text, size);
        buf[size] = '\0';
        old->stptr = buf;
        old->str_len = static_cast<uint32_t>(size);
        old->str_refs = 1;
        old->str_fmt = -1;
        old->flags = MALLOC | STRING | STR | SCALAR | MAYBE_NUM;
        return;
    }
    Node *value = make_str_node(text, size, 0);
    value->flags |= MAYBE_NUM;
    store_value(slot, value, nullptr);
}

Node *do_getline(Node *tree) {
    Node *target = tree->left;
    Node *redir = tree->right;
    for (;;) {
        InputSource *iop;
        Redirection *rp = nullptr;
        if (redir == nullptr) {
            iop = next_main_source(false);
            if (iop == nullptr) return false_value;
        } else {
            int error = 0;
            rp = redirect(redir, &error);
            if (rp == nullptr) {
                if (error != 0) return getline_error(error);
                return temp_number(-1);
            }
            iop = rp->input;
            if (iop == nullptr) return false_value;  // its end was reached before
        }
        int error = 0;
        char *text;
        long len = iop->reader(&text, iop, rs_first_char, rs_pattern, &error);
        if (error != 0) return getline_error(error);
        if (len < 0) {
            if (rp == nullptr) continue;  // the next operand, if any
            if (!(rp->redir_flags & REDIR_PIPE)) {  // a pipe stays open until close()
                close_source(iop);
                rp->input = nullptr;
            }
            rp->redir_flags |= REDIR_AT_EOF;
            return false_value;
        }
        if (rp == nullptr) {
            NR++;
            FNR++;
        }
        if (target == nullptr)
            set_record(text, static_cast<size_t>(len), true);
        else
            store_target(target, text, len);
        return true_value;
    }
}

}  // namespace doro
