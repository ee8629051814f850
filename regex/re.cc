// The regexp front end.
//
// AWK regexp text is converted once into engine text: escapes that name a
// byte (\n, \t, octal, \x) become that byte, \y becomes the engine's word
// boundary, and everything else reaches the engines as written.  A literal
// is compiled when the program is parsed; a dynamic regexp is compiled again
// only when its text or IGNORECASE changed, and from its tenth compilation
// on without a DFA (text that changes on every record would otherwise build
// a new automaton per record).
//
// The DFA answers "is there a match anywhere" in one pass and is asked
// first: a no ends the search; a yes ends it when the caller needs no
// positions.  Its anchors also fire at embedded newlines, which the
// backtracking engine's do not, so the match operators ask for positions
// whenever a ^ or $ could meet a newline of the subject.
#include "regex/re.h"

#include <cstdlib>
#include <cstring>

#include "driver/msg.h"
#include "driver/vars.h"
#include "interp/eval.h"

namespace doro {

SyntaxBits current_syntax = SYNTAX_DEFAULT;
bool regexp_dfa_disabled;

void regexp_select_syntax() {
    SyntaxBits word = opt_posix ? SYNTAX_POSIX : opt_traditional ? SYNTAX_TRADITIONAL : SYNTAX_DEFAULT;
    if (opt_intervals) word |= SYN_INTERVALS;
    current_syntax = word;
    (void)pattern_set_syntax(word);
    dfa_select_syntax(word);
#ifdef DORO_TEST_BUILD
    if (std::getenv("DORO_TEST_NO_DFA") != nullptr) regexp_dfa_disabled = true;
#endif
}

void regexp_fatal(const char *message) { fatal_message("%s", message); }

// Converts AWK regexp text into engine text in `dest` (room for length + 2
// bytes); returns the converted length.
static size_t convert_regexp_text(const char *text, size_t length, char *dest) {
    static const char metas[] = "()|*+?.^$\\[]";
    const char *src = text;
    const char *end = text + length;
    char *out = dest;
    while (src < end) {
        char c = *src++;
        if (c != '\\') {
            *out++ = c;
            continue;
        }
        // A backslash at the very end goes through with the NUL after it.
        char next = src < end ? *src : '\0';
        if (std::strchr("01234567abfnrtvx", next) != nullptr && next != '\0') {
            bool numeric = next == 'x' || (next >= '0' && next <= '7');
            int code = scan_escape(&src, end);
            char byte = static_cast<char>(code);
            if (opt_traditional && !opt_posix && numeric && std::strchr(metas, byte) != nullptr) *out++ = '\\';
            *out++ = byte;
            continue;
        }
        if (next == '8' || next == '9') {
            *out++ = next;
            src++;
            continue;
        }
        if (next == 'y' && !opt_traditional) {
            *out++ = '\\';
            *out++ = 'b';
            src++;
            continue;
        }
        *out++ = '\\';
        *out++ = next;
        src++;  // past the byte, or past the terminating NUL
    }
    *out = '\0';
    return static_cast<size_t>(out - dest);
}

CompiledRegexp *make_regexp(const char *text, size_t length, int fold, int build_dfa) {
    char *dest = static_cast<char *>(checked_malloc(length + 2, "make_regexp", "dest"));
    size_t len = convert_regexp_text(text, length, dest);
    auto *rp = static_cast<CompiledRegexp *>(std::calloc(1, sizeof(CompiledRegexp)));
    if (rp == nullptr) memory_fatal("make_regexp", "rp");
    rp->pat.fastmap = static_cast<unsigned char *>(std::malloc(256));
    if (rp->pat.fastmap == nullptr) memory_fatal("make_regexp", "rp->pat.fastmap");
    rp->pat.fold_table = fold ? case_fold_table.data() : nullptr;
    if (const char *error = pattern_compile(dest, len, &rp->pat)) fatal_message("%s: /%s/", error, dest);
    rp->pat.newline_anchor = 0;
    if (build_dfa && !fold && !regexp_dfa_disabled) {
        dfa_build(dest, static_cast<int>(len), &rp->automaton);
        rp->use_dfa = 1;
    }
    std::free(dest);
    return rp;
}

int regexp_search(CompiledRegexp *rp, char *string, size_t start, size_t length, int need_positions) {
    int backref = 0;
    if (rp->use_dfa) {
        char *end = string + start + length;
        char saved = *end;
        int previous = start > 0 ? static_cast<unsigned char>(string[start - 1]) : DFA_TEXT_START;
        char *hit = dfa_scan_after(&rp->automaton, string + start, end, previous, &backref);
        *end = saved;
        if (hit == nullptr) return -1;
    }
    if (need_positions || !rp->use_dfa || backref)
        return pattern_search(&rp->pat, string, start + length, start, static_cast<ptrdiff_t>(length),
                              &rp->registers);
    return 1;
}

// The value of the node's expression with a current text; the caller
// releases it when TEMP.
static Node *regexp_expression_value(Node *node) {
    Node *v = node->regex_expr != nullptr ? tree_eval(node->regex_expr) : null_value;
    return to_string(v);
}

CompiledRegexp *regexp_refresh(Node *node) {
    int now = ignore_case ? 1 : 0;
    if ((node->regex_flags & REGEX_CASE) == now) {
        if (node->regex_flags & REGEX_CONST) return node->regex_compiled;
        Node *v = regexp_expression_value(node);
        if (node->regex_text != nullptr && value_compare(node->regex_text, v) == 0) {
            free_temp(v);
            return node->regex_compiled;
        }
        release_node(node->regex_text);
        node->regex_text = dupnode(v);
        free_temp(v);
    }
    if (node->regex_compiled != nullptr) regexp_free(node->regex_compiled);
    if (node->regex_count > 0 && ++node->regex_count > 10) node->regex_count = 0;
    if (node->regex_text == nullptr || (node->regex_flags & REGEX_CASE) != now) {
        Node *v = regexp_expression_value(node);
        release_node(node->regex_text);
        node->regex_text = dupnode(v);
        free_temp(v);
    }
    node->regex_compiled = make_regexp(node->regex_text->stptr, node->regex_text->str_len, now, node->regex_count);
    node->regex_flags = static_cast<uint8_t>((node->regex_flags & ~REGEX_CASE) | now);
    return node->regex_compiled;
}

int anchors_meet_newline(Node *node, const char *string, size_t length) {
    Node *text = (node->regex_flags & REGEX_CONST) ? node->regex_expr : node->regex_text;
    if (text == nullptr) return 0;
    const char *p = text->stptr;
    const char *end = p + text->str_len;
    for (; p < end; p++)
        if (*p == '^' || *p == '$') return std::memchr(string, '\n', length) != nullptr;
    return 0;
}

void regexp_free(CompiledRegexp *rp) {
    pattern_free(&rp->pat);
    std::free(rp->pat.fastmap);
    match_registers_free(&rp->registers);
    if (rp->use_dfa) dfa_release(&rp->automaton);
    std::free(rp);
}

}  // namespace doro
