// String built-ins: length, index, substr, tolower, toupper, match, split
// and sprintf.
//
// Positions handed to and from AWK programs are 1-based byte positions and
// lengths are byte counts.  Each routine evaluates its arguments, releases
// the temporary ones, and returns a TEMP value (or the shared `null_value`
// for the empty results of substr).
//
// Tested by tests/e2e/builtins.t.
#include "builtins/builtin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "builtins/arguments.h"
#include "interp/arrays.h"
#include "interp/eval.h"
#include "records/field.h"
#include "regex/re.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"
#include "values/format.h"

namespace doro {

double length_number(Node *args) {
    Node *v = tree_eval(args->left);
    double len = to_string(v)->str_len;
    free_temp(v);
    return len;
}

Node *do_length(Node *args) { return temp_number(length_number(args)); }

// ===========================================================================
// index
// ===========================================================================

static unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The first `n` bytes of `a` and `b` are equal (ASCII case folded when
// `fold`); a NUL byte both hold at the same place ends the comparison as
// equal, as the C library's bounded comparisons do.
static bool same_bytes(const unsigned char *a, const unsigned char *b, size_t n, bool fold) {
    for (size_t k = 0; k < n; k++) {
        unsigned char x = fold ? ascii_lower(a[k]) : a[k];
        unsigned char y = fold ? ascii_lower(b[k]) : b[k];
        if (x != y) return false;
        if (a[k] == '\0') return true;  // both end here
    }
    return true;
}

// 1-based position of the first `t` in `s`, or 0.  Under IGNORECASE a start
// is tried where the first bytes agree through `case_fold_table`, and then
// the whole of `t` must agree with ASCII case folding.
static size_t find_text(const unsigned char *s, size_t ls, const unsigned char *t, size_t lt) {
    if (lt == 0) return 0;
    const unsigned char *fold = case_fold_table.data();
    for (size_t i = 0; i + lt <= ls; i++) {
        if (ignore_case) {
            if (fold[s[i]] == fold[t[0]] && same_bytes(s + i, t, lt, true)) return i + 1;
        } else if (s[i] == t[0] && (lt == 1 || same_bytes(s + i + 1, t + 1, lt - 1, false))) {
            return i + 1;
        }
    }
    return 0;
}

Node *do_index(Node *args) {
    HeldValue s = eval_held(args->left, args->right);
    Node *t = tree_eval(args->right->left);
    Node *ss = to_string(s.value);
    Node *ts = to_string(t);
    size_t at = find_text(reinterpret_cast<const unsigned char *>(ss->stptr), ss->str_len,
                          reinterpret_cast<const unsigned char *>(ts->stptr), ts->str_len);
    free_temp(t);
    release_held(s);
    return temp_number(static_cast<double>(at));
}

// ===========================================================================
// substr
// ===========================================================================

// `x` as an int for a message (saturating).
static int message_int(double x) { return double_to_int32(x); }

// substr(s, m [, n]).  Start and length are both truncated toward zero; a
// start below 1 becomes 1 without shortening the length.  The lint
// warnings name each adjustment.
Node *do_substr(Node *args) {
    Node *m_cell = args->right;
    Node *n_cell = m_cell->right;
    HeldValue s = eval_held(args->left, m_cell);
    Node *text = to_string(s.value);
    size_t src_len = text->str_len;

    Node *mv = tree_eval(m_cell->left);
    double m = to_number(mv);
    free_temp(mv);
    if (!(m >= 1)) {  // not a number too
        if (opt_lint) warning_message("substr: start index %g invalid, using 1", m);
        m = 1;
    }
    if (opt_lint && std::trunc(m) != m) warning_message("substr: non-integer start index %g will be truncated", m);
    double offset = std::trunc(m - 1);

    double length;
    if (n_cell == nullptr) {
        length = static_cast<double>(src_len) - offset;
    } else {
        Node *nv = tree_eval(n_cell->left);
        double n = to_number(nv);
        free_temp(nv);
        if (!(n > 0)) {  // not a number: no length either
            if (opt_lint) warning_message("substr: length %g is <= 0", n);
            release_held(s);
            return null_value;
        }
        if (opt_lint && std::trunc(n) != n) warning_message("substr: non-integer length %g will be truncated", n);
        length = std::trunc(n);
    }

    if (src_len == 0) {
        if (opt_lint) warning_message("substr: source string is zero length");
        release_held(s);
        return null_value;
    }
    // Compared as doubles: a huge length must not wrap.  A start that is not
    // a number gives offset 0 (nothing is below or past anything).
    if (offset + length > static_cast<double>(src_len)) {
        if (opt_lint)
            warning_message("substr: length %d at position %d exceeds length of first argument (%d)",
                            message_int(length), message_int(offset + 1), message_int(static_cast<double>(src_len)));
        length = static_cast<double>(src_len) - offset;
    }
    if (offset >= static_cast<double>(src_len)) {
        if (opt_lint) warning_message("substr: start index %d is past end of string", message_int(offset + 1));
        release_held(s);
        return null_value;
    }
    size_t from = static_cast<size_t>(double_to_int64(offset));
    size_t count = static_cast<size_t>(double_to_int64(length));
    Node *r = temp_string(text->stptr + from, count);
    release_held(s);
    return r;
}

// ===========================================================================
// tolower, toupper
// ===========================================================================

// A TEMP copy of the argument's text with the ASCII letters from `low` to
// `low` + 25 moved by `shift`; every other byte stays.
static Node *change_case(Node *args, unsigned char low, int shift) {
    Node *v = tree_eval(args->left);
    Node *s = to_string(v);
    Node *r = temp_string(s->stptr, s->str_len);
    free_temp(v);
    unsigned char *p = reinterpret_cast<unsigned char *>(r->stptr);
    for (uint32_t i = 0; i < r->str_len; i++)
        if (static_cast<unsigned>(p[i] - low) < 26) p[i] = static_cast<unsigned char>(p[i] + shift);
    return r;
}

Node *do_tolower(Node *args) { return change_case(args, 'A', 'a' - 'A'); }
Node *do_toupper(Node *args) { return change_case(args, 'a', 'A' - 'a'); }

// ===========================================================================
// match
// ===========================================================================

// Replaces the value of a plain variable by a stored number.
static void set_number_variable(Node *var, double x) {
    Node *old = var->value;
    var->value = plain_number(x);
    release_node(old);
}

// match(s, r): the 1-based start of the leftmost-longest match of `r` in
// `s`, or 0; RSTART gets the result and RLENGTH the match length (-1
// without a match).  A search that gave up counts as no match.
Node *do_match(Node *args) {
    Node *re = args->right->left;
    HeldValue s;
    // A dynamic regexp is evaluated after the subject and may assign it.
    if ((re->regex_flags & REGEX_CONST) || re->regex_expr == nullptr || changes_nothing(re->regex_expr))
        s = eval_held(args->left, nullptr);
    else
        s = eval_held(args->left, args->right);
    Node *subject = to_string(s.value);
    CompiledRegexp *rp = regexp_refresh(re);
    size_t end;
    int found = regexp_search_whole(rp, subject->stptr, 0, subject->str_len, &end);
    double start = 0;
    double length = -1;
    if (found >= 0) {
        start = found + 1;
        length = static_cast<double>(end) - found;
    }
    release_held(s);
    set_number_variable(RLENGTH_node, length);
    set_number_variable(RSTART_node, start);
    return temp_number(start);
}

// The sprintf built-in: the first argument is the format, the rest its
// arguments.  `sprintf()` without any argument formats the empty text.
Node *do_sprintf(Node *args) {
    if (args == nullptr) return format_tree("", 0, nullptr, tree_eval);
    // Hold the format: an argument may assign the variable it belongs to.
    Node *fmt_value = tree_eval(args->left);
    Node *fmt = pin_value(to_string(fmt_value));
    free_temp(fmt_value);
    Node *r = format_tree(fmt->stptr, fmt->str_len, args->right, tree_eval);
    release_node(fmt);
    return r;
}

// split's copy of its string, kept from call to call: taken while a split
// runs, so that a split in the separator makes one of its own, and given
// back (the larger of the two kept) when the split ends or is left by a
// transfer out of its separator.  The sanitizer build allocates every copy,
// so that reading past one is caught.
namespace {
#ifndef DORO_SANITIZE
char *spare_copy;
size_t spare_copy_size;
#endif

struct SplitCopy {
    char *text = nullptr;
    size_t size = 0;
    explicit SplitCopy(size_t need) {
#ifndef DORO_SANITIZE
        std::swap(text, spare_copy);
        std::swap(size, spare_copy_size);
#endif
        if (size < need) {
            std::free(text);
            size = grown_capacity(size, need, 256);
            text = static_cast<char *>(checked_malloc(size, "do_split", "copy"));
        }
    }
    ~SplitCopy() {
#ifndef DORO_SANITIZE
        if (size > spare_copy_size) {
            std::swap(text, spare_copy);
            std::swap(size, spare_copy_size);
        }
#endif
        std::free(text);
    }
    SplitCopy(const SplitCopy &) = delete;
    SplitCopy &operator=(const SplitCopy &) = delete;
};
}  // namespace

// split(string, array [, separator]): a TEMP number, the element count.
// The string is copied first: the array may be the string's own variable.
Node *do_split(Node *args) {
    Node *sep = args->right->right->left;
    Node *string = tree_eval(args->left);
    Node *s = to_string(string);
    size_t len = s->str_len;
    // $0's text lies in the record buffer, which neither emptying the array
    // nor a separator that runs no code can change: it is split in place.
    bool in_place = s == fields_arr[0] && (s->flags & FIELD) &&
                    ((sep->regex_flags & (REGEX_CONST | REGEX_FS_DEFAULT)) || sep->regex_expr == nullptr ||
                     changes_nothing(sep->regex_expr));
    SplitCopy held(in_place ? 0 : len + 2);
    char *copy = in_place ? s->stptr : held.text;
    if (!in_place) {
        std::memcpy(copy, s->stptr, len);
        copy[len] = '\0';
        free_temp(string);
    }

    Node *array = resolve_array_param(args->right->left);
    if (array->type == Node_var && !(array->flags & SCALAR)) {
        var_to_array(array);  // untyped, or a local the caller passed an unset variable for
    } else if (array->type != Node_var_array) {
        fatal_message("second argument of split is not an array");
    }
    array_split_begin(array);

    long count;
    if ((sep->regex_flags & REGEX_FS_DEFAULT) && !fields_by_widths()) {
        count = split_like_fields(copy, static_cast<long>(len), array);
    } else {
        Node *fs_value = tree_eval(sep->regex_expr);
        Node *fs = to_string(fs_value);
        // One byte of a string is that byte; anything longer, or a regexp
        // constant, is a regexp.
        bool one_byte = fs->str_len == 1 && !(sep->regex_flags & REGEX_CONST);
        CompiledRegexp *re = fs->str_len == 0 || one_byte ? nullptr : regexp_refresh(sep);
        count = split_by_separator(copy, static_cast<long>(len), array, fs, re);
        free_temp(fs_value);
    }
    array_split_end(array, count);
    return temp_number(static_cast<double>(count));
}

}  // namespace doro
