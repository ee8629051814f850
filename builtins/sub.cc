// Substitution: sub, gsub and gensub, all served by one worker,
// `sub_common`.
//
// The worker searches the target's text, copies the text between matches
// and the replacement for each match into a growing buffer, and gives the
// buffer to the target value when done.  Every search after the first sees
// the whole text, starting at the current offset, so `^` matches only at
// the true start and the word operators see the byte before.
//
// Empty matches.  After an empty match the byte at its end is copied and
// the search goes on one byte later; so `gsub(/x*/, "-", "abc")` gives
// "-a-b-c-".  An empty match right after a replaced non-empty one is not
// replaced: `gsub(/b*/, "-", "abc")` gives "-a-c-".
//
// Where the result goes.  Nothing is looked up or stored when nothing
// matched (a field target then leaves $0 alone).  A target value that
// others hold too (or a field, or a constant) is copied before it is
// changed; an unshared one is changed in place.  The replacement is
// evaluated after the target's slot was found and may run any code: the
// match positions are copied out of the registers first, the target value
// is held, and a field's or element's slot is found again (by number, by
// index) before the store.
//
// A search that gave up (-2, the backtracking matcher's limit) ends the run:
// guessing "no match" or reading the registers would silently change data.
//
// Tested by tests/e2e/substitution.t.
#include "builtins/builtin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "builtins/arguments.h"
#include "interp/arrays.h"
#include "interp/eval.h"
#include "records/field.h"
#include "regex/re.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "values/array.h"

namespace doro {

// gensub's replacement refers to groups \0 .. \9.
constexpr int SUB_GROUPS = 10;

// One match: offsets of the whole match and of groups 1-9 in the target's
// text, -1 for a group that did not take part.  Copied out of the registers
// at once, so evaluating the replacement (which may run the same regexp
// again through a recursive call) cannot change them.
struct SubMatch {
    int32_t starts[SUB_GROUPS];
    int32_t ends[SUB_GROUPS];
};

// The worker's view of the replacement text, scanned once.
struct Replacement {
    const char *text;
    size_t len;
    size_t fixed_len;  // bytes it adds besides match copies (an upper bound)
    size_t copies;     // copies of the matched text it makes
    bool plain;        // no & and no backslash: the text itself
};

[[noreturn]] static void search_gave_up(long how_many, int group_escapes) {
    const char *name = group_escapes ? "gensub" : how_many == -1 ? "gsub" : "sub";
    fatal_message("%s: regular expression too complex: matcher gave up", name);
}

// search_from for gensub: the match and every group.
static bool search_groups_from(CompiledRegexp *rp, Node *t, size_t start, SubMatch *m, long how_many,
                               int group_escapes) {
    int found = regexp_search(rp, t->stptr, start, t->str_len - start, 1);
    if (found == -1) return false;
    if (found == -2) search_gave_up(how_many, group_escapes);
    const MatchRegisters &regs = rp->registers;
    for (int i = 0; i < SUB_GROUPS; i++) {
        bool set = static_cast<uint32_t>(i) < regs.count;
        m->starts[i] = set ? regs.starts[i] : -1;
        m->ends[i] = set ? regs.ends[i] : -1;
    }
    return true;
}

// Searches `t` from `start` to its end; false when there is no match, else
// the match in `*m`.  Ends the run when the matcher gave up.  Inlined into
// the worker's loop: sub and gsub read the whole match only, and a call per
// match here was a twentieth of gsub(/a/, "A").
[[gnu::always_inline]] inline bool search_from(CompiledRegexp *rp, Node *t, size_t start, SubMatch *m,
                                               long how_many, int group_escapes) {
    if (group_escapes) return search_groups_from(rp, t, start, m, how_many, group_escapes);
    size_t end;
    int found = regexp_search_whole(rp, t->stptr, start, t->str_len - start, &end);
    if (found == -1) return false;
    if (found == -2) search_gave_up(how_many, group_escapes);
    m->starts[0] = found;
    m->ends[0] = static_cast<int32_t>(end);
    return true;
}

// ===========================================================================
// Replacement dialects
// ===========================================================================
// sub and gsub: `&` is the match; `\\\&` gives `\&`, `\\&` a backslash and
// the match, `\&` a literal `&`; any other backslash stays.
// gensub: `&` is the match, `\N` group N (`\0` the match), a backslash
// before any other byte gives that byte; a final backslash stays.

static Replacement scan_replacement(Node *v, int group_escapes) {
    Replacement r{v->stptr, v->str_len, v->str_len, 0, true};
    const char *p = r.text;
    const char *end = p + r.len;
    while (p < end) {
        if (*p == '&' || *p == '\\') r.plain = false;
        if (*p == '&') {
            r.fixed_len--;
            r.copies++;
            p++;
        } else if (*p != '\\' || p + 1 == end) {
            p++;
        } else if (group_escapes) {
            if (p[1] >= '0' && p[1] <= '9')
                r.copies++;
            else
                r.fixed_len--;
            p += 2;
        } else if (end - p >= 4 && std::memcmp(p, "\\\\\\&", 4) == 0) {
            r.fixed_len -= 2;
            p += 4;
        } else if (end - p >= 3 && std::memcmp(p, "\\\\&", 3) == 0) {
            r.fixed_len--;
            r.copies++;
            p += 3;
        } else if (p[1] == '&') {
            r.fixed_len--;
            p += 2;
        } else {
            p++;
        }
    }
    return r;
}

// Appends the replacement for match `m` of `subject` at `out`; returns the
// new end.  The caller made room for fixed_len + copies x match length.
static char *emit_replacement(char *out, const Replacement &r, const char *subject, const SubMatch &m,
                              int group_escapes) {
    if (r.plain) {  // gsub(/a/, "A"): no byte to interpret; short texts copied without a call
        if (r.len > 16) return static_cast<char *>(std::memcpy(out, r.text, r.len)) + r.len;
        for (size_t i = 0; i < r.len; i++) *out++ = r.text[i];
        return out;
    }
    const char *match = subject + m.starts[0];
    size_t match_len = static_cast<size_t>(m.ends[0] - m.starts[0]);
    const char *p = r.text;
    const char *end = p + r.len;
    while (p < end) {
        if (*p == '&') {
            std::memcpy(out, match, match_len);
            out += match_len;
            p++;
        } else if (*p != '\\' || p + 1 == end) {
            *out++ = *p++;
        } else if (group_escapes) {
            if (p[1] >= '0' && p[1] <= '9') {
                int g = p[1] - '0';
                if (m.starts[g] >= 0 && m.ends[g] >= m.starts[g]) {
                    size_t n = static_cast<size_t>(m.ends[g] - m.starts[g]);
                    std::memcpy(out, subject + m.starts[g], n);
                    out += n;
                }
            } else {
                *out++ = p[1];
            }
            p += 2;
        } else if (end - p >= 4 && std::memcmp(p, "\\\\\\&", 4) == 0) {
            *out++ = '\\';
            *out++ = '&';
            p += 4;
        } else if (end - p >= 3 && std::memcmp(p, "\\\\&", 3) == 0) {
            *out++ = '\\';
            std::memcpy(out, match, match_len);
            out += match_len;
            p += 3;
        } else if (p[1] == '&') {
            *out++ = '&';
            p += 2;
        } else {
            *out++ = *p++;
        }
    }
    return out;
}

// ===========================================================================
// The worker
// ===========================================================================

// private_copy without the text: the copy points at `t`'s text, which it
// does not own, until the caller gives it a text of its own.  Saves a
// malloc, a copy and a free per gsub on $0 (about 8% of gsub_text).
static Node *borrowing_copy(Node *t) {
    Node *copy = newnode(t->type);
    *copy = *t;
    copy->flags = static_cast<uint16_t>((t->flags & ~(PERM | TEMP | FIELD)) | MALLOC);
    copy->str_refs = 1;
    return copy;
}

// Room for `need` more bytes after `used` in `*buf` of nominal `*size`
// bytes (two more are allocated behind it): the size doubles until it fits.
static void make_room(char **buf, size_t *size, size_t used, size_t need) {
    if (*size >= used + need + 1) return;
    // The spare text of an empty $0 has size 0: growth starts from 1.
    size_t size_now = grown_capacity(*size, used + need + 1, 1);
    *buf = static_cast<char *>(checked_realloc(*buf, size_now + 2, "sub_common", "buf"));
    *size = size_now;
}

// `list`: regexp, replacement, target.  `how_many` -1 replaces every match,
// n > 0 only the n-th; `group_escapes` selects gensub's replacement dialect.
// Returns a TEMP number, the count of replacements.  Stores the new text in
// the target (running its assignment hook) only when something matched.
static Node *sub_common(Node *list, long how_many, int group_escapes) {
    Node *re = list->left;
    Node *repl_tree = list->right->left;
    Node *target = list->right->right->left;

    (void)regexp_refresh(re);
    Node *t = to_string(tree_eval(target));

    // The node keeps its current compiled form; a recursive call from the
    // target or the replacement may have compiled it again since.
    SubMatch m;
    if (!search_from(re->regex_compiled, t, 0, &m, how_many, group_escapes)) {
        free_temp(t);
        return temp_number(0);
    }

    // From here on the routine owns one holding of `t`.  A value that others
    // hold, a constant or a field is copied; an unshared one is changed in
    // place, with a holding of our own so that a subscript or replacement
    // that assigns the target cannot free it.
    t->flags |= STRING;
    bool borrowed = false;  // t reads the field's text until the new text replaces it
    if (t->str_refs > 1 || (t->flags & (PERM | FIELD)) || !(t->flags & MALLOC)) {
        Node *original = t;
        // A constant or variable field number ($0 included) is found again
        // without running code: reading the target just rebuilt a stale
        // record, so finding its slot below rebuilds nothing.
        uint32_t number_type = target->type == Node_field_spec ? uint32_t{target->left->type} : uint32_t{Node_illegal};
        if ((original->flags & (FIELD | TEMP)) == FIELD && (number_type == Node_val || number_type == Node_var) &&
            changes_nothing(repl_tree)) {
            // Nothing below can change the field before the new text is
            // built, so its text is read in place instead of copied.
            t = borrowing_copy(original);
            borrowed = true;
        } else {
            t = private_copy(original);
            free_temp(original);
        }
    } else {
        t->str_refs++;  // 1 before, so never saturated
    }

    Node **slot = nullptr;
    AssignHook hook = nullptr;
    long field_index = -1;
    Node *elem_array = nullptr;  // an element target the replacement may delete
    Node *elem_index = nullptr;
    if (target->type != Node_val) {
        slot = lhs_slot(target, &hook);
        if (target->type == Node_field_spec) {
            field_index = slot - fields_arr;
        } else if (target->type == Node_subscript && !changes_nothing(repl_tree)) {
            elem_index = array_slot_index(slot);
            elem_array = resolve_array_param(target->left);
        }
    }

    Node *repl_value = tree_eval(repl_tree);
    // The replacement may be the value of a field it assigned; finding the
    // target's slot again can rebuild $0 and give that value up.
    bool repl_pinned = !(repl_value->flags & (TEMP | PERM)) && (field_index >= 0 || elem_array != nullptr);
    if (repl_pinned) repl_value = pin_value(repl_value);
    Node *repl = to_string(repl_value);

    // The replacement may have grown the field table, or assigned a field
    // and so made $0 stale: find a field's slot again by its number.  An
    // element is found again by its index (made again if it was deleted).
    if (field_index >= 0) slot = field_slot(field_index, &hook);
    if (elem_array != nullptr) {
        slot = array_lookup(elem_array, elem_index);
        release_node(elem_index);
    }
    // Changed in place only while the target and we are its sole holders.
    bool in_target = slot != nullptr ? *slot == t : target == t;
    if (t->str_refs - 1 - (in_target ? 1 : 0) > 0) {
        Node *own = private_copy(t);
        release_node(t);
        t = own;
    }

    CompiledRegexp *rp = re->regex_compiled;
    Replacement r = scan_replacement(repl, group_escapes);
    const char *text = t->stptr;
    size_t text_len = t->str_len;
    size_t size = text_len + 2;
    size_t spare;
    char *buf = take_spare_text(text_len + 2, &spare);  // the last record's $0 text, when free and big enough
    if (buf != nullptr) {
        size = spare - 2;
    } else {
        // Rounded up, so that the next record's text, left spare, likely fits.
        size = ((size + 2 + 63) & ~size_t{63}) - 2;
        buf = static_cast<char *>(checked_malloc(size + 2, "sub_common", "buf"));
    }
    buf[size] = buf[size + 1] = '\0';

    size_t out = 0;   // bytes of buf written
    size_t rest = 0;  // offset of the text not yet copied
    long matches = 0;
    bool last_nonempty = false;
    for (long current = 1;; current++) {
        matches++;
        size_t ms = static_cast<size_t>(m.starts[0]);
        size_t me = static_cast<size_t>(m.ends[0]);
        bool empty = ms == me;
        make_room(&buf, &size, out, (ms - rest) + r.fixed_len + r.copies * (me - ms));
        std::memcpy(buf + out, text + rest, ms - rest);
        out += ms - rest;
        if (how_many == -1 || current == how_many) {
            if (last_nonempty && empty) {
                last_nonempty = false;  // right after a replaced match: not a match of its own
                matches--;
            } else {
                out = static_cast<size_t>(emit_replacement(buf + out, r, text, m, group_escapes) - buf);
                last_nonempty = !empty;
            }
        } else {
            std::memcpy(buf + out, text + ms, me - ms);
            out += me - ms;
        }
        if (empty && me < text_len) buf[out++] = text[me++];
        rest = me;
        if (how_many != -1 && current >= how_many) break;
        if (empty && ms == text_len) break;
        if (!search_from(rp, t, rest, &m, how_many, group_escapes)) break;
    }

    size_t total = out + (text_len - rest);
    if (total > UINT32_MAX - 2) memory_fatal("sub_common", "buf");
    // Room for the tail, or shrunk when more than half would lie unused
    // (a shrink per call cost about a tenth of gsub's time on short records).
    if (size < total + 1 || size / 2 > total + 1)
        buf = static_cast<char *>(checked_realloc(buf, total + 2, "sub_common", "buf"));
    std::memcpy(buf + out, text + rest, text_len - rest);
    buf[total] = '\0';
    buf[total + 1] = '\0';
    if (!borrowed) std::free(t->stptr);
    t->stptr = buf;
    t->str_len = static_cast<uint32_t>(total);
    t->str_fmt = -1;  // the text no longer comes from the number

    if (repl_pinned)
        release_node(repl_value);
    else
        free_temp(repl_value);

    if (matches > 0 && slot != nullptr) {
        if (*slot != t) {
            Node *old = *slot;
            *slot = t;  // our holding passes to the slot
            release_node(old);
        } else {
            release_node(t);
        }
        t->flags &= static_cast<uint16_t>(~(NUM | NUMBER));
        if (hook != nullptr) hook();
    } else {
        release_node(t);  // gensub's copy stays with gensub; a constant's copy goes
    }
    return temp_number(static_cast<double>(matches));
}

// ===========================================================================
// The built-ins
// ===========================================================================

Node *do_sub(Node *args) { return sub_common(args, 1, 0); }

Node *do_gsub(Node *args) { return sub_common(args, -1, 0); }

// gensub(regexp, replacement, how, target): the target's text with the
// `how`-th match (every match for "g" or "G") replaced; the target itself is
// unchanged.
Node *do_gensub(Node *args) {
    Node *how_cell = args->right->right;
    Node *how = tree_eval(how_cell->left);
    long how_many;
    // A string value takes the letter rule; a number its value, even when
    // its text has been made already (a printed variable carries STR).
    if ((how->flags & STRING) || (how->flags & (STR | NUM)) == STR) {
        how_many = how->str_len > 0 && (how->stptr[0] == 'g' || how->stptr[0] == 'G') ? -1 : 1;
    } else {
        double d = to_number(how);
        how_many = d > 0 ? static_cast<long>(double_to_int32(d)) : 1;
    }
    free_temp(how);

    Node *target = tree_eval(how_cell->right->left);
    Node *text = to_string(target);
    Node *copy = make_str_node(text->stptr, text->str_len, 0);
    free_temp(target);

    // The worker's list: regexp, replacement, the copy.
    Node copy_cell{};
    copy_cell.type = Node_expression_list;
    copy_cell.left = copy;
    Node repl_cell = *args->right;
    repl_cell.right = &copy_cell;
    Node re_cell = *args;
    re_cell.right = &repl_cell;
    release_node(sub_common(&re_cell, how_many, 1));

    copy->flags |= TEMP;
    return copy;
}

}  // namespace doro
