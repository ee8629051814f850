// The lexer: program-text supply, the character reader, keyword lookup,
// `yylex`, and the syntax-error display.
//
// Program text comes in stretches.  A command-line text is its own stretch;
// when it does not end in a newline a second, one-character stretch holding
// the appended newline follows (in a small buffer that also holds the
// text's last line, so error display can show it).  A program file is read
// in chunks of the platform's preferred size into a buffer whose first
// CARRY_SIZE bytes are a carry area: before each refill the tail of the
// current line moves there, so error display still shows the line that
// spans the refill, and `unread_char` may step back over the refill.
//
// The parser decides whether a `/` opens a regexp and says so through
// `regexp_wanted` before it asks for the next token; the lexer decides
// whether `/=` is divide-assign from `divide_assign_ok`, which it sets
// after a name or `$` and which the lexer and the parser clear after
// tokens that cannot end an operand.
#include "parser/lexer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/builtin.h"
#include "io/io.h"
#include "parser/awkgram.h"
#include "parser/tree.h"
#include "platform/platform.h"
#include "records/descriptor.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

SourceEntry *srcfiles;
int srcfiles_last = -1;

// The scanning window, shared by the reader, the lexer and the error display.
static char *scan_pos;    // next unread character
static char *scan_end;    // one past the last character of the stretch
static char *scan_base;   // lowest position `unread_char` may step back to
char *token_begin;
static char *line_begin;  // start of the line an error shows; none until needed

// The token buffer: grows by doubling, never shrinks; tokens have no length
// limit.
static char *tokstart;
static char *tok_next;
static char *tok_limit;
static size_t tok_capacity = 60;  // before the first `tokexpand`

static int last_token;           // token most recently returned
bool regexp_wanted;
bool divide_assign_ok;
static bool brace_newline_sent;  // a newline token went out before this `}`

// ===========================================================================
// Keyword table
// ===========================================================================

// ARG_COUNTS bits: a call with n arguments is allowed.
constexpr uint16_t A0 = 1, A1 = 2, A2 = 4, A3 = 8, A4 = 16;

constexpr KeywordRow kw(const char *name, int token, uint32_t node_type, uint16_t flags) {
    return KeywordRow{name, node_type, token, flags, nullptr};
}
constexpr KeywordRow bi(const char *name, uint16_t flags, BuiltinRoutine routine, int token = TK_BUILTIN) {
    return KeywordRow{name, Node_illegal, token, flags, routine};
}

constexpr bool name_less(const KeywordRow &a, const KeywordRow &b) {
    const char *p = a.name, *q = b.name;
    while (*p != '\0' && *p == *q) p++, q++;
    return static_cast<unsigned char>(*p) < static_cast<unsigned char>(*q);
}

constexpr std::array<KeywordRow, KEYWORD_COUNT> keyword_table = {{
    kw("BEGIN", TK_BEGIN, Node_illegal, 0),
    kw("END", TK_END, Node_illegal, 0),
    bi("atan2", A2 | KW_NOT_OLD, do_atan2),
    kw("break", TK_BREAK, Node_K_break, 0),
    bi("close", A1 | KW_NOT_OLD, do_close),
    kw("continue", TK_CONTINUE, Node_K_continue, 0),
    bi("cos", A1 | KW_NOT_OLD, do_cos),
    kw("delete", TK_DELETE, Node_K_delete, KW_NOT_OLD),
    kw("do", TK_DO, Node_K_do, KW_NOT_OLD),
    kw("else", TK_ELSE, Node_illegal, 0),
    kw("exit", TK_EXIT, Node_K_exit, 0),
    bi("exp", A1, do_exp),
    bi("fflush", A0 | A1 | KW_BELL_LABS, do_fflush),
    kw("for", TK_FOR, Node_K_for, 0),
    kw("func", TK_FUNCTION, Node_K_function, KW_NOT_OLD | KW_NOT_POSIX),
    kw("function", TK_FUNCTION, Node_K_function, KW_NOT_OLD),
    bi("gensub", A3 | A4 | KW_EXTENSION, do_gensub),
    kw("getline", TK_GETLINE, Node_K_getline, KW_NOT_OLD),
    bi("gsub", A2 | A3 | KW_NOT_OLD, do_gsub),
    kw("if", TK_IF, Node_K_if, 0),
    kw("in", TK_IN, Node_illegal, 0),
    bi("index", A2, do_index),
    bi("int", A1, do_int),
    bi("length", A0 | A1, do_length, TK_LENGTH),
    bi("log", A1, do_log),
    bi("match", A2 | KW_NOT_OLD, do_match),
    kw("next", TK_NEXT, Node_K_next, 0),
    kw("nextfile", TK_NEXTFILE, Node_K_nextfile, KW_EXTENSION),
    kw("print", TK_PRINT, Node_K_print, 0),
    kw("printf", TK_PRINTF, Node_K_printf, 0),
    bi("rand", A0 | KW_NOT_OLD, do_rand),
    kw("return", TK_RETURN, Node_K_return, KW_NOT_OLD),
    bi("sin", A1 | KW_NOT_OLD, do_sin),
    bi("split", A2 | A3, do_split),
    bi("sprintf", 0, do_sprintf),
    bi("sqrt", A1, do_sqrt),
    bi("srand", A0 | A1 | KW_NOT_OLD, do_srand),
    bi("strftime", A0 | A1 | A2 | KW_EXTENSION, do_strftime),
    bi("sub", A2 | A3 | KW_NOT_OLD, do_sub),
    bi("substr", A2 | A3, do_substr),
    bi("system", A1 | KW_NOT_OLD, do_system),
    bi("systime", A0 | KW_EXTENSION, do_systime),
    bi("tolower", A1 | KW_NOT_OLD, do_tolower),
    bi("toupper", A1 | KW_NOT_OLD, do_toupper),
    kw("while", TK_WHILE, Node_K_while, 0),
}};
static_assert(std::is_sorted(keyword_table.begin(), keyword_table.end(), name_less),
              "keyword_table must stay in byte order for the binary search");

int keyword_lookup(const char *name) {
    int low = 0, high = KEYWORD_COUNT - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        const char *kname = keyword_table[mid].name;
        int c = static_cast<unsigned char>(*name) - static_cast<unsigned char>(*kname);
        if (c == 0) c = std::strcmp(name, kname);
        if (c < 0)
            high = mid - 1;
        else if (c > 0)
            low = mid + 1;
        else
            return mid;
    }
    return -1;
}

// ===========================================================================
// Program-text supply
// ===========================================================================

static int src_index;            // current srcfiles entry
static char *src_buf;            // owned text buffer (file chunks, or a text's last line)
static size_t src_read_size;     // read size of the open program file
static int src_fd = -1;          // descriptor of the open program file
static bool same_file;           // the open program file may still have data
static bool file_was_read;       // a read of the open file delivered data
static int text_phase;           // 0: text not visited, 1: text given, 2: newline appended
static bool last_read_was_eof;   // the last read_prog_char returned end of input

// Once-per-run marks.
static bool warned_empty_text;
static bool warned_empty_file;
static bool warned_no_final_newline;
static bool warned_power_assign;
static bool warned_power_star;
static bool warned_caret_assign;
static bool warned_caret;

static const char *search_path;  // AWKPATH or the default, chosen on first use

static void clear_window() {
    scan_pos = scan_end = scan_base = nullptr;
    token_begin = line_begin = nullptr;
}

static void next_entry() {
    src_index++;
    text_phase = 0;
}

// Replaces the owned buffer by a new one of `size` bytes.
static char *new_src_buf(size_t size) {
    std::free(src_buf);
    src_buf = static_cast<char *>(checked_malloc(size, "get_src_buf", "buf"));
    return src_buf;
}

// The one-character stretch of the newline appended to command-line text
// `text`; the buffer also holds the text's last line for error display.
static char *append_newline(char *text, size_t len) {
    char *end = text + len;
    char *line = end;
    while (line > text && line[-1] != '\n') line--;
    size_t line_len = static_cast<size_t>(end - line);
    // The token may have begun before the last line (a string continued
    // with backslash-newline); it then shows from the line's start.
    ptrdiff_t tok_distance = token_begin != nullptr ? end - token_begin : -1;

    char *buf = new_src_buf(line_len + 2);
    std::memcpy(buf, line, line_len);
    buf[line_len] = '\n';
    buf[line_len + 1] = '\0';
    if (tok_distance >= 0)
        token_begin = tok_distance <= static_cast<ptrdiff_t>(line_len) ? buf + line_len - tok_distance : buf;
    line_begin = buf;
    scan_base = buf;
    scan_pos = buf + line_len;
    scan_end = scan_pos + 1;
    return scan_pos;
}

// Moves the tail of the current line into the carry area before a refill.
static void carry_current_line() {
    char *data_start = src_buf + CARRY_SIZE;
    char *old_end = scan_pos != nullptr ? scan_pos : data_start;
    char *from = token_begin != nullptr ? token_begin : old_end;
    if (scan_base == nullptr || from < scan_base || from > old_end) from = old_end;
    while (from > scan_base && from[-1] != '\n') from--;
    size_t n = std::min(static_cast<size_t>(old_end - from), CARRY_SIZE);
    ptrdiff_t tok_distance = token_begin != nullptr ? old_end - token_begin : -1;

    char *carry = data_start - n;
    std::memmove(carry, old_end - n, n);
    line_begin = scan_base = carry;
    if (tok_distance >= 0)
        token_begin = tok_distance <= static_cast<ptrdiff_t>(n) ? data_start - tok_distance : carry;
}

static char *text_stretch(SourceEntry &entry) {
    size_t len = std::strlen(entry.val);
    if (text_phase == 0) {
        if (len == 0) {
            if (opt_lint && !warned_empty_text) {
                warned_empty_text = true;
                warning_message("empty program text on command line");
            }
            next_entry();
            return nullptr;
        }
        text_phase = 1;
        cur_source_line = 1;
        cur_source_name = nullptr;
        clear_window();  // nothing may point into an earlier source's buffer
        scan_base = scan_pos = entry.val;
        scan_end = entry.val + len;
        return scan_pos;
    }
    if (text_phase == 1 && entry.val[len - 1] != '\n') {
        text_phase = 2;
        return append_newline(entry.val, len);
    }
    clear_window();
    next_entry();
    return nullptr;
}

static char *file_stretch(SourceEntry &entry) {
    if (!same_file) {
        if (entry.val == nullptr) {  // a nameless entry ends the program text
            std::free(src_buf);
            src_buf = nullptr;
            clear_window();
            src_index = srcfiles_last + 1;
            return nullptr;
        }
        src_fd = find_program_file(entry.val);
        if (src_fd < 0)
            fatal_message("can't open source file \"%s\" for reading (%s)", entry.val, std::strerror(errno));
        struct stat st;
        long size = preferred_read_size(src_fd, &st);
        if (size < 0) fatal_message("can't stat fd %d (%s)", src_fd, std::strerror(errno));
        src_read_size = static_cast<size_t>(size);
        new_src_buf(src_read_size + CARRY_SIZE + 1);
        clear_window();
        scan_base = src_buf + CARRY_SIZE;
        cur_source_line = 1;
        cur_source_name = entry.val;
        same_file = true;
        file_was_read = false;
    } else {
        carry_current_line();
    }

    char *data = src_buf + CARRY_SIZE;
    ssize_t count = platform_read(src_fd, data, src_read_size);
    if (count < 0) fatal_message("can't read sourcefile \"%s\" (%s)", entry.val, std::strerror(errno));
    if (count > 0) {
        file_was_read = true;
        data[count] = '\0';
        scan_pos = data;
        scan_end = data + count;
        return scan_pos;
    }

    // End of file: the last stretch stays in place for error display, cut
    // after the last token.
    if (!file_was_read && opt_lint && !warned_empty_file) {
        warned_empty_file = true;
        warning_message("source file `%s' is empty", entry.val);
    }
    if (src_fd != 0) close(src_fd);
    src_fd = -1;
    same_file = false;
    if (token_begin != nullptr) *token_begin = '\0';
    next_entry();
    return nullptr;
}

void start_program_text() {
    src_index = 0;
    text_phase = 0;
    same_file = false;
    last_read_was_eof = false;
    clear_window();
    last_token = 0;
    regexp_wanted = false;
    divide_assign_ok = false;
    brace_newline_sent = false;
}

char *get_src_buf() {
    while (src_index <= srcfiles_last) {
        SourceEntry &entry = srcfiles[src_index];
        char *stretch = entry.stype == SOURCE_TEXT ? text_stretch(entry) : file_stretch(entry);
        if (stretch != nullptr) return stretch;
    }
    return nullptr;
}

int find_program_file(const char *name) {
    if (std::strcmp(name, "-") == 0) return 0;
    if (opt_traditional || is_path_name(name)) return open_descriptor(name, "r");

    if (search_path == nullptr) {
        const char *env = std::getenv("AWKPATH");
        search_path = (env != nullptr && *env != '\0') ? env : default_search_path;
    }
    static char candidate[SEARCH_PATH_AREA];
    size_t name_len = std::strlen(name);
    for (const char *element = search_path;;) {
        const char *sep = std::strchr(element, search_path_separator);
        size_t len = sep != nullptr ? static_cast<size_t>(sep - element) : std::strlen(element);
        bool need_slash = len > 0 && !is_directory_separator(static_cast<unsigned char>(element[len - 1]));
        if (len + need_slash + name_len < sizeof candidate) {  // longer candidates are skipped
            std::memcpy(candidate, element, len);
            if (need_slash) candidate[len] = '/';
            std::memcpy(candidate + len + need_slash, name, name_len + 1);
            int fd = open_descriptor(candidate, "r");
            if (fd >= 0) return fd;
        }
        if (sep == nullptr) break;
        element = sep + 1;
    }
    return open_descriptor(name, "r");
}

// ===========================================================================
// Character reader
// ===========================================================================

int read_prog_char() {
    if (scan_pos == nullptr || scan_pos >= scan_end) {
        if (get_src_buf() == nullptr) {
            last_read_was_eof = true;
            return EOF;
        }
    }
    last_read_was_eof = false;
    return static_cast<unsigned char>(*scan_pos++);
}

void unread_char() {
    if (last_read_was_eof) return;
    if (scan_pos != nullptr && scan_pos > scan_base) scan_pos--;
}

void skip_newlines() {
    int c;
    while ((c = read_prog_char()) != EOF) {
        if (c == '\n') {
            cur_source_line++;
        } else if (c == '#') {
            while ((c = read_prog_char()) != EOF && c != '\n') {}
            if (c == EOF) return;
            cur_source_line++;
        } else if (c != ' ' && c != '\t' && c != '\v' && c != '\f' && c != '\r') {
            unread_char();
            return;
        }
    }
}

char *tokexpand() {
    size_t offset = static_cast<size_t>(tok_next - tokstart);
    tokstart = grow_array(tokstart, &tok_capacity, tok_capacity + 1, 60, "tokexpand", "tokstart");
    tok_next = tokstart + offset;
    tok_limit = tokstart + tok_capacity;
    return tok_next;
}

static inline void tokadd(int c) {
    if (tok_next == tok_limit) tokexpand();
    *tok_next++ = static_cast<char>(c);
}

// ===========================================================================
// Syntax error display
// ===========================================================================

// At most this many characters before the token are matched by blanks in
// the caret line.
constexpr int CARET_COLUMNS_MAX = 96;

void report_syntax_error(const char *format, ...) {
    error_count++;
    char message[1024];
    bool at_text = scan_pos != nullptr && token_begin != nullptr;

    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The whole message, a NUL byte it quotes included.
    size_t message_len = written < 0 ? 0 : std::min(static_cast<size_t>(written), sizeof message - 1);

    const char *shown = "(END OF FILE)";
    int shown_len = 13;
    if (at_text) {
        const char *cursor = token_begin;
        if (line_begin == nullptr) {
            if (*cursor == '\n' && cursor > scan_base) {
                cursor--;
                message_len = static_cast<size_t>(std::snprintf(message, sizeof message, "unexpected newline"));
            }
            const char *p = cursor;
            while (p > scan_base && p[-1] != '\n') p--;
            line_begin = const_cast<char *>(p);
        }
        const char *end = cursor;
        while (end < scan_end && *end != '\n' && *end != '\0') end++;
        shown = line_begin;
        shown_len = end > line_begin ? static_cast<int>(end - line_begin) : 0;
    }
    plain_message("%.*s", shown_len, shown);

    char line[CARET_COLUMNS_MAX + 3 + sizeof message];
    size_t n = 0;
    if (at_text) {
        for (const char *p = line_begin; p < token_begin && n < CARET_COLUMNS_MAX; p++)
            line[n++] = *p == '\t' ? '\t' : ' ';
        line[n++] = '^';
        line[n++] = ' ';
    }
    std::memcpy(line + n, message, message_len);
    plain_message_bytes(line, n + message_len);
}

// ===========================================================================
// yylex
// ===========================================================================

static void warn_no_final_newline() {
    if (opt_lint && !warned_no_final_newline) {
        warned_no_final_newline = true;
        warning_message("source file does not end in newline");
    }
}

static void warn_once(bool &mark, const char *text) {
    if (opt_lint && !mark) {
        mark = true;
        warning_message("%s", text);
    }
}

// Returns `token` with the node type `type` as its value.
static int token_with(YYSTYPE *lval, int token, uint32_t type) {
    lval->ntype = type;
    return token;
}

// True when the next character is `c` (then consumed).
static bool next_is(int c) {
    int next = read_prog_char();
    if (next == c) return true;
    unread_char();
    return false;
}

// Regexp text up to the closing `/`, which is left for the next call.
static int scan_regexp(YYSTYPE *lval) {
    int depth = 0;
    for (;;) {
        int c = read_prog_char();
        switch (c) {
        case '[': {
            int next = read_prog_char();
            unread_char();
            if (next == ':' || depth == 0) depth++;
            break;
        }
        case ']': {
            // A `]` first in a leading bracket expression is literal.
            size_t len = static_cast<size_t>(tok_next - tokstart);
            bool literal = (len == 1 && tokstart[0] == '[') ||
                           (len == 2 && tokstart[0] == '[' && tokstart[1] == '^');
            if (!literal) depth--;
            break;
        }
        case '\\':
            c = read_prog_char();
            if (c == '\n') {
                cur_source_line++;
                continue;
            }
            if (c == EOF) {
                report_syntax_error("unterminated regexp ends with \\ at end of file");
                goto done;
            }
            tokadd('\\');
            break;
        case '/':
            if (depth > 0) break;
            unread_char();
            goto done;
        case '\n':
            unread_char();
            report_syntax_error("unterminated regexp");
            goto done;
        case EOF:
            report_syntax_error("unterminated regexp at end of file");
            goto done;
        default:
            break;
        }
        tokadd(c);
    }
done:
    tokadd('\0');
    lval->text = tokstart;
    return TK_REGEXP;
}

static int scan_string(YYSTYPE *lval) {
    bool escapes = false;
    int c;
    while ((c = read_prog_char()) != '"') {
        if (c == '\\') {
            c = read_prog_char();
            if (c == '\n') {  // continued on the next line
                cur_source_line++;
                continue;
            }
            if (c != EOF) {
                tokadd('\\');
                tokadd(c);
                escapes = true;
                continue;
            }
        }
        if (c == '\n' || c == EOF) {
            unread_char();
            report_syntax_error("unterminated string");
            std::exit(1);
        }
        tokadd(c);
    }
    Node *n = make_str_node(tokstart, static_cast<size_t>(tok_next - tokstart), escapes ? SCAN_ESCAPES : 0);
    n->flags |= PERM;
    lval->node = n;
    return TK_STRING;
}

// Digits with at most one `.` and one exponent (with its sign); the
// character that ends the number is stored but left unread, and the value
// is what the decimal conversion makes of the stored text.
static int scan_number(int c, YYSTYPE *lval) {
    bool seen_dot = false, seen_exp = false;
    for (;;) {
        tokadd(c);
        if (c == '.' && !seen_dot) {
            seen_dot = true;
        } else if ((c == 'e' || c == 'E') && !seen_exp) {
            seen_exp = true;
            int sign = read_prog_char();
            if (sign == '+' || sign == '-')
                tokadd(sign);
            else
                unread_char();
        } else if (c < '0' || c > '9') {  // anything else ends the number
            unread_char();
            break;
        }
        c = read_prog_char();
        if (c == EOF) {
            warn_no_final_newline();
            break;
        }
    }
    tokadd('\0');
    Node *n = plain_number(std::atof(tokstart));
    n->flags |= PERM;
    lval->node = n;
    return TK_NUMBER;
}

static bool is_name_char(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

static int scan_word(int c, YYSTYPE *lval) {
    do {
        tokadd(c);
        c = read_prog_char();
    } while (is_name_char(c));
    if (c == EOF)
        warn_no_final_newline();
    else
        unread_char();
    size_t len = static_cast<size_t>(tok_next - tokstart);
    auto *tokkey = static_cast<char *>(checked_malloc(len + 1, "yylex", "tokkey"));
    std::memcpy(tokkey, tokstart, len);
    tokkey[len] = '\0';

    int row = keyword_lookup(tokkey);
    if (row >= 0) {
        const KeywordRow &k = keyword_table[row];
        if (opt_lint) {
            if (k.flags & KW_EXTENSION) warning_message("%s() is a doro extension", k.name);
            if (k.flags & KW_BELL_LABS) warning_message("%s() is a Bell Labs extension", k.name);
            if (k.flags & KW_NOT_POSIX) warning_message("POSIX does not allow %s", k.name);
        }
        if (opt_lint_old && (k.flags & KW_NOT_OLD)) warning_message("%s is not supported in old awk", k.name);
        bool plain_name = (opt_traditional && (k.flags & KW_EXTENSION)) || (opt_posix && (k.flags & KW_NOT_POSIX));
        if (!plain_name) {
            std::free(tokkey);
            if (k.token == TK_BUILTIN || k.token == TK_LENGTH)
                lval->row = row;
            else
                lval->ntype = k.node_type;
            return k.token;
        }
    }
    lval->name = tokkey;
    if (next_is('(')) {
        unread_char();
        return TK_CALL_NAME;
    }
    divide_assign_ok = true;
    return TK_NAME;
}

static int scan_token(YYSTYPE *lval) {
    if (regexp_wanted) {
        regexp_wanted = false;
        return scan_regexp(lval);
    }
    int c;
retry:
    while ((c = read_prog_char()) == ' ' || c == '\t') {}
    if (c != EOF) token_begin = scan_pos - 1;
    line_begin = nullptr;
    tok_next = tokstart;

    switch (c) {
    case EOF:
        if (last_token == TK_NEWLINE) return 0;
        warn_no_final_newline();
        return TK_NEWLINE;
    case '\n':
        cur_source_line++;
        return TK_NEWLINE;
    case '#':  // a comment ends the line
        while ((c = read_prog_char()) != '\n') {
            if (c == EOF) {
                if (last_token == TK_NEWLINE) return 0;
                warn_no_final_newline();
                return TK_NEWLINE;
            }
        }
        cur_source_line++;
        return TK_NEWLINE;
    case '\\':
        if (next_is('\n')) {
            cur_source_line++;
            goto retry;
        }
        report_syntax_error("backslash not last character on line");
        std::exit(1);
    case '$':
        divide_assign_ok = true;
        return c;
    case ':':
    case '?':
        skip_newlines();
        return c;
    case '(':
    case ')':
    case ',':
    case ';':
    case '{':
        divide_assign_ok = false;
        return c;
    case '[':
    case ']':
        return c;
    case '*':
        if (next_is('=')) return token_with(lval, TK_ASSIGN_OP, Node_assign_times);
        if (!opt_posix && next_is('*')) {  // `**` and `**=` stand for `^` and `^=`
            if (next_is('=')) {
                if (opt_lint && !warned_power_assign) {
                    warned_power_assign = true;
                    warning_message("**= is not allowed by POSIX");
                    warning_message("operator `**=' is not supported in old awk");
                }
                return token_with(lval, TK_ASSIGN_OP, Node_assign_exp);
            }
            if (opt_lint && !warned_power_star) {
                warned_power_star = true;
                warning_message("** is not allowed by POSIX");
                warning_message("operator `**' is not supported in old awk");
            }
            return '^';
        }
        return '*';
    case '/':
        if (divide_assign_ok && next_is('=')) return token_with(lval, TK_ASSIGN_OP, Node_assign_quotient);
        return '/';
    case '%':
        if (next_is('=')) return token_with(lval, TK_ASSIGN_OP, Node_assign_mod);
        return '%';
    case '^':
        if (next_is('=')) {
            warn_once(warned_caret_assign, "operator `^=' is not supported in old awk");
            return token_with(lval, TK_ASSIGN_OP, Node_assign_exp);
        }
        warn_once(warned_caret, "operator `^' is not supported in old awk");
        return '^';
    case '+':
        if (next_is('=')) return token_with(lval, TK_ASSIGN_OP, Node_assign_plus);
        if (next_is('+')) return token_with(lval, TK_INCR, Node_illegal);
        return '+';
    case '-':
        if (next_is('=')) return token_with(lval, TK_ASSIGN_OP, Node_assign_minus);
        if (next_is('-')) return token_with(lval, TK_DECR, Node_illegal);
        return '-';
    case '!':
        if (next_is('=')) return token_with(lval, TK_RELOP, Node_notequal);
        if (next_is('~')) {
            lval->ntype = Node_nomatch;
            divide_assign_ok = false;
            return TK_MATCH_OP;
        }
        return '!';
    case '<':
        if (next_is('=')) return token_with(lval, TK_RELOP, Node_leq);
        return token_with(lval, '<', Node_less);
    case '=':
        if (next_is('=')) return token_with(lval, TK_RELOP, Node_equal);
        return token_with(lval, TK_ASSIGN_OP, Node_assign);
    case '>':
        if (next_is('=')) return token_with(lval, TK_RELOP, Node_geq);
        if (next_is('>')) return token_with(lval, TK_APPEND, Node_redirect_append);
        return token_with(lval, '>', Node_greater);
    case '~':
        lval->ntype = Node_match;
        divide_assign_ok = false;
        return TK_MATCH_OP;
    case '&':
        if (next_is('&')) {
            lval->ntype = Node_and;
            skip_newlines();
            divide_assign_ok = false;
            return TK_AND;
        }
        return '&';
    case '|':
        if (next_is('|')) {
            lval->ntype = Node_or;
            skip_newlines();
            divide_assign_ok = false;
            return TK_OR;
        }
        return '|';
    case '}':
        // Every closing brace first ends the statement before it.
        if (!brace_newline_sent) {
            brace_newline_sent = true;
            unread_char();
            return TK_NEWLINE;
        }
        brace_newline_sent = false;
        return '}';
    case '"':
        return scan_string(lval);
    default:
        break;
    }

    if (c == '.') {
        int next = read_prog_char();
        unread_char();
        if (next >= '0' && next <= '9') return scan_number(c, lval);
        return '.';
    }
    if (c >= '0' && c <= '9') return scan_number(c, lval);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return scan_word(c, lval);

    report_syntax_error("Invalid char '%c' in expression\n", c);
    std::exit(1);
}

int yylex(YYSTYPE *lval) {
    // Make sure text is available, so the first file opens now.
    if (read_prog_char() != EOF) {
        unread_char();
        // The platform may skip text at a token start (an OS/2 "extproc "
        // line): the rest of that line, up to its newline.
        size_t skip = platform_token_skip(scan_pos, static_cast<size_t>(scan_end - scan_pos));
        if (skip > 0) {
            scan_pos += skip;
            if (scan_pos == scan_end) {  // the line goes on past this window
                int c;
                while ((c = read_prog_char()) != EOF && c != '\n') {}
                if (c == '\n') unread_char();
            }
        }
    }
    return last_token = scan_token(lval);
}

}  // namespace doro
