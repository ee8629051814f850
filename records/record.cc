// The record reader: input sources, cutting records by RS, the ARGV walk and
// the main record loop.
//
// Records are cut in place.  A source reads into its buffer's read area and
// `get_a_record` hands back a pointer to the record's first byte inside that
// buffer, with the byte after it overwritten by a NUL; nothing is copied
// until the main loop installs the record as `$0` (`set_record` copies it
// once into the field layer's record buffer).  getline into a variable makes
// one string of it.
//
// Performance decisions:
// First, the single-character scan is one memchr per record.  The byte at
// `data_end` always holds the separator (written after every read), so the
// scan never tests for the end of the data: a hit at `data_end` means "read
// more".  With IGNORECASE and a letter separator the scan folds each byte
// through `case_fold_table` instead (a plain byte loop; rare).
// Second, a record that runs past the end of the read area is moved in front
// of it, into the carry-over area, and the read area is refilled.  The
// carry-over area starts at CARRY_START bytes and doubles, so a record of
// any length is returned whole after a logarithmic number of moves; the
// common short record costs one memmove of its head per read area.
// Third, RT is set only when its text changes: one byte compared per record
// instead of a string made per record.
// Fourth, the regexp modes search from the record start again after every
// read, so that a separator match that ends at the end of the data can be
// extended by the next read (the longest run of "x" for RS "x+"); the cost
// is a re-scan per read area of a record longer than one.
#include "records/record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "records/field.h"
#include "records/special.h"
#include "regex/syntax.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {

CompiledRegexp *rs_pattern;
bool paragraph_mode;
int rs_first_char = '\n';

static CompiledRegexp *paragraph_separator;  // "\n\n+", made when paragraph mode is first used
static Node *saved_RS;                       // the RS value the reader was last set up from

// The ARGV walk.
static long argv_next = 1;           // next ARGV index to look at
static long files_opened;            // operands opened as files so far
static InputSource *main_source;     // the current main input, or none
static InputSource main_record;      // the one record every main input file lives in

// ===========================================================================
// RT
// ===========================================================================

// RT := the bytes [text, text+len).  Programs rarely assign RT, so the
// value it holds is usually the one set for the last record: keep it when
// the text is the same.
static void set_RT(const char *text, size_t len) {
    Node *v = RT_node->value;
    if ((v->flags & (STR | STRING)) == (STR | STRING) && !(v->flags & NUMBER) && v->str_len == len &&
        (len == 0 || (v->stptr[0] == text[0] && std::memcmp(v->stptr, text, len) == 0)))
        return;
    release_node(v);
    RT_node->value = make_str_node(text, len, 0);
}

// ===========================================================================
// Sources
// ===========================================================================

InputSource *iop_alloc(int fd, const char *name, InputSource *iop) {
    if (fd == -1) return nullptr;
    if (iop == nullptr) iop = static_cast<InputSource *>(checked_malloc(sizeof *iop, "iop_alloc", "iop"));
    std::memset(iop, 0, sizeof *iop);
    struct stat st;
    long size = preferred_read_size(fd, &st);
    if (size <= 0) size = CARRY_START;  // no status: any size reads correctly
    iop->read_size = static_cast<int>(size);
    if (opt_lint && S_ISREG(st.st_mode) && st.st_size == 0) warning_message("data file `%s' is empty", name);
    iop->carry_size = -2;
    iop->descriptor = fd;
    iop->buf = nullptr;
    iop->scan = nullptr;
    iop->data_end = nullptr;
    iop->last_read = 0;
    iop->source_name = name;
    iop->reader = record_reader();
    errno = 0;
    return iop;
}

int close_source(InputSource *iop) {
    if (iop->source_flags & SOURCE_INTERNAL) {
        spec_setup(iop, 0, false);
        return 0;
    }
    int failed = 0;
    if (iop->descriptor > 2 && close(iop->descriptor) != 0) {
        warning_message("close of fd %d (`%s') failed (%s)", iop->descriptor, iop->source_name,
                        std::strerror(errno));
        failed = 1;
    }
    if (!(iop->source_flags & SOURCE_KEEP_STORAGE)) {
        if (iop->buf != nullptr) {
            const char *text = fields_arr[0]->stptr;
            const char *end = iop->buf + iop->carry_size + iop->read_size;
            if (text >= iop->buf && text < end) {  // $0 lives here: give it its own copy first
                Node *copy = make_str_node(text, fields_arr[0]->str_len, 0);
                release_node(fields_arr[0]);
                fields_arr[0] = copy;
                resplit_record();
            }
            std::free(iop->buf);
            iop->buf = nullptr;
        }
        if (!(iop->source_flags & SOURCE_STATIC_RECORD)) std::free(iop);
    }
    return failed;
}

// ===========================================================================
// Cutting records
// ===========================================================================

// The longest unfinished record a source carries over: its carry-over and
// read areas, each a doubling of it, still fit the sizes of the source.
constexpr long MAX_RECORD_PART = 1L << 30;

// Moves the unfinished record [*start, cursor) so that it ends where the
// read area begins, growing the carry-over area when it does not fit; the
// read area is then empty.  `sep` is the sentinel byte.
static void refill(InputSource *iop, char **start, char **cursor, int sep) {
    long part = *cursor - *start;
    if (part > MAX_RECORD_PART)
        fatal_message("record in `%s' longer than %ld bytes", iop->source_name, MAX_RECORD_PART);
    // A record longer than the read area reads at least its own length next:
    // a record that never ends is then moved and searched a few times its
    // length in all, not its length squared.
    long read = iop->read_size;
    if (part > read) read = static_cast<long>(grown_capacity(static_cast<size_t>(read), static_cast<size_t>(part), 1));
    if (iop->buf == nullptr || part > iop->carry_size || read != iop->read_size) {
        long carry = static_cast<long>(grown_capacity(iop->carry_size < 0 ? 0 : static_cast<size_t>(iop->carry_size),
                                                      static_cast<size_t>(part), CARRY_START));
        char *buf = static_cast<char *>(std::malloc(static_cast<size_t>(read + carry + 2)));
        if (buf == nullptr) memory_fatal("get_a_record", "iop->buf");
        if (part > 0) std::memcpy(buf + carry - part, *start, static_cast<size_t>(part));
        std::free(iop->buf);
        iop->buf = buf;
        iop->carry_size = static_cast<int>(carry);
        iop->read_size = static_cast<int>(read);
    } else if (part > 0) {
        std::memmove(iop->buf + iop->carry_size - part, *start, static_cast<size_t>(part));
    }
    char *area = iop->buf + iop->carry_size;
    area[iop->read_size] = static_cast<char>(sep);
    *start = area - part;
    *cursor = iop->scan = iop->data_end = area;
}

// Reads into the rest of the read area, after the data: the byte count (0 at
// the end of the source, which then gives no more), or -1 after a read
// error (stored in *errcode when given and not --traditional, else fatal).
// `sep` goes on standing after the data.
static ssize_t read_more(InputSource *iop, int sep, int *errcode) {
    char *area_end = iop->buf + iop->carry_size + iop->read_size;
    ssize_t n = platform_read(iop->descriptor, iop->data_end, static_cast<size_t>(area_end - iop->data_end));
    if (n < 0) {
        if (errcode == nullptr || opt_traditional)
            fatal_message("error reading input file `%s': %s", iop->source_name, std::strerror(errno));
        *errcode = errno;
        iop->last_read = -1;
        return -1;
    }
    if (n == 0) {
        iop->last_read = -1;
        return 0;
    }
    iop->last_read = static_cast<int>(n);
    iop->data_end += n;
    *iop->data_end = static_cast<char>(sep);
    return n;
}

// get_a_record for every case but the common one.
[[gnu::noinline]] static long read_record(char **out, InputSource *iop, int rs_char, CompiledRegexp *rs_re,
                                          int *errcode) {
    if (iop->last_read == -1) {
        *out = nullptr;
        if (!opt_traditional) set_RT("", 0);
        return -1;
    }
    const bool regexp_mode = paragraph_mode || (!opt_traditional && rs_re != nullptr);
    if (paragraph_mode) {
        if (paragraph_separator == nullptr) paragraph_separator = compile_separator("\n\n+", 3, true);
        rs_re = paragraph_separator;
    }
    int sep = paragraph_mode ? '\n' : static_cast<unsigned char>(rs_char);
    const bool fold = !regexp_mode && ignore_case && is_ascii_letter(sep);
    if (fold) sep = case_fold_table[static_cast<unsigned char>(sep)];
    const bool internal = iop->source_flags & SOURCE_INTERNAL;
    if (iop->buf != nullptr) {
        iop->buf[iop->carry_size + iop->read_size] = static_cast<char>(sep);
        *iop->data_end = static_cast<char>(sep);  // RS may have changed since the data was read
    }

    char *start = iop->scan;
    char *cursor = iop->scan;
    bool extending = false;  // a separator match reached the end of the data
    for (;;) {
        if (!internal && (iop->buf == nullptr || cursor == iop->buf + iop->carry_size + iop->read_size))
            refill(iop, &start, &cursor, sep);
        if (cursor == iop->data_end) {  // read more
            if (internal || iop->last_read == -1) {
                // An internal text is all there; a source that saw its end is
                // never read again (a terminal would wait for another end).
                iop->last_read = -1;
                if (!extending) {
                    if (!opt_traditional) set_RT("", 0);
                    break;
                }
            } else {
                ssize_t n = read_more(iop, sep, errcode);
                if (n < 0) break;
                if (n == 0 && !extending) {
                    if (!opt_traditional) set_RT("", 0);
                    break;
                }
            }
        }
        if (regexp_mode) {
            if (paragraph_mode) {
                while (start < iop->data_end && *start == '\n') start++;
                if (start == iop->data_end) {
                    cursor = start;
                    if (iop->last_read == -1) break;
                    continue;
                }
            }
            long match_end;
            long at = search_separator(rs_re, start, iop->data_end - start, &match_end);
            cursor = iop->data_end;
            extending = false;
            if (at < 0 || match_end == at) continue;  // no separator yet: read more
            if (start + match_end == iop->data_end && iop->last_read != -1) {
                extending = true;  // the next read may lengthen the match
                continue;
            }
            if (!opt_traditional) set_RT(start + at, static_cast<size_t>(match_end - at));
            start[at] = '\0';
            iop->scan = start + match_end;
            *out = start;
            return at;
        }
        if (fold) {
            while (case_fold_table[static_cast<unsigned char>(*cursor)] != sep) cursor++;
        } else {
            cursor = static_cast<char *>(std::memchr(cursor, sep, static_cast<size_t>(iop->data_end - cursor) + 1));
        }
        if (cursor < iop->data_end) {  // a separator within the data
            if (!opt_traditional) set_RT(cursor, 1);
            cursor++;
            break;
        }
        // The sentinel: read more (an internal text ends at the next step).
    }

    // End of the search: the record is [start, cursor), or none.
    if (iop->last_read == -1 && (internal || (cursor == start && !extending))) {
        *out = nullptr;
        if (!opt_traditional) set_RT("", 0);
        return -1;
    }
    iop->scan = cursor;
    char *end = cursor;
    if (!regexp_mode) {
        if (end > start &&
            (fold ? case_fold_table[static_cast<unsigned char>(end[-1])] : static_cast<unsigned char>(end[-1])) ==
                static_cast<unsigned>(sep))
            end--;
    } else if (paragraph_mode) {
        while (end > start && end[-1] == '\n') end--;
    }
    *end = '\0';
    *out = start;
    return end - start;
}

long get_a_record(char **out, InputSource *iop, int rs_char, CompiledRegexp *rs_re, int *errcode) {
    // The common case first: a one-byte separator without folding, found in
    // the data already read; it takes the steps read_record takes for it.
    // With read_record out of line (its frame alone is about 20
    // instructions) a 50-byte record costs 68 instructions here, not 121.
    if (iop->last_read != -1 && !paragraph_mode && (opt_traditional || rs_re == nullptr) && iop->buf != nullptr &&
        !(iop->source_flags & SOURCE_INTERNAL) && !(ignore_case && is_ascii_letter(rs_char)) &&
        iop->scan < iop->data_end && iop->scan != iop->buf + iop->carry_size + iop->read_size) {
        char *start = iop->scan;
        auto *at = static_cast<char *>(std::memchr(start, rs_char, static_cast<size_t>(iop->data_end - start)));
        if (at != nullptr) {
            if (!opt_traditional) set_RT(at, 1);
            iop->scan = at + 1;
            *at = '\0';
            *out = start;
            return at - start;
        }
    }
    return read_record(out, iop, rs_char, rs_re, errcode);
}

// ===========================================================================
// CSV records
// ===========================================================================

namespace {

// Where a scan of CSV text is: at a field's start, in an unquoted field, in
// a quoted one, or just after a quote inside a quoted field (closing it, or
// the first of a doubled quote).
enum class CsvState { field_start, plain, quoted, quote };

}  // namespace

// The newline that ends the CSV record beginning at `p`, within [p, end),
// or none; `*state` is where the scan stopped then.  A quote opens a quoted
// field only at the field's start; a newline inside one is data.  Unquoted
// bytes are looked at one by one (they hold two bytes of interest), quoted
// ones searched for the closing quote.
static char *csv_record_end(char *p, char *end, CsvState *state) {
    for (;;) {
        // At a field's start.
        if (p == end) {
            *state = CsvState::field_start;
            return nullptr;
        }
        if (*p == '"') {
            p++;
            for (;;) {  // in a quoted field
                p = static_cast<char *>(std::memchr(p, '"', static_cast<size_t>(end - p)));
                if (p == nullptr) {
                    *state = CsvState::quoted;
                    return nullptr;
                }
                if (++p == end) {
                    *state = CsvState::quote;
                    return nullptr;
                }
                if (*p != '"') break;  // closed: what follows belongs to the field
                p++;                   // a doubled quote
            }
        }
        // Unquoted bytes, to the next comma or newline.
        while (p < end && *p != ',' && *p != '\n') p++;
        if (p == end) {
            *state = CsvState::plain;
            return nullptr;
        }
        if (*p == '\n') return p;
        p++;
    }
}

// Ends the CSV record [start, nl) at its newline: RT is the newline with a
// carriage return before it, which the record loses.
static long end_csv_record(char **out, InputSource *iop, char *start, char *nl) {
    char *end = nl > start && nl[-1] == '\r' ? nl - 1 : nl;
    if (!opt_traditional) set_RT(end, static_cast<size_t>(nl + 1 - end));
    iop->scan = nl + 1;
    *end = '\0';
    *out = start;
    return end - start;
}

// get_csv_record for every case but a record whose end is in the data read.
[[gnu::noinline]] static long read_csv_record(char **out, InputSource *iop, int *errcode) {
    if (iop->last_read == -1) {
        *out = nullptr;
        if (!opt_traditional) set_RT("", 0);
        return -1;
    }
    const bool internal = iop->source_flags & SOURCE_INTERNAL;
    char *start = iop->scan;
    char *cursor = iop->scan;
    CsvState state = CsvState::field_start;
    for (;;) {
        if (!internal && (iop->buf == nullptr || cursor == iop->buf + iop->carry_size + iop->read_size))
            refill(iop, &start, &cursor, '\n');
        if (cursor == iop->data_end) {  // read more
            if (internal || iop->last_read == -1)
                iop->last_read = -1;
            else if (read_more(iop, '\n', errcode) < 0)
                break;
        }
        // The record is searched again from its start after each read: reads
        // grow with it, so that costs a few times its length in all.
        if (char *nl = csv_record_end(start, iop->data_end, &state)) return end_csv_record(out, iop, start, nl);
        cursor = iop->data_end;
        if (iop->last_read == -1) break;
    }
    // The end of the source: the rest is the last record, if any.
    if (start == iop->data_end) {
        *out = nullptr;
        if (!opt_traditional) set_RT("", 0);
        return -1;
    }
    if (state == CsvState::quoted)
        warning_message("unterminated quoted field at the end of `%s': the record ends there", iop->source_name);
    if (!opt_traditional) set_RT("", 0);
    char *end = iop->data_end;
    iop->scan = end;
    *end = '\0';
    *out = start;
    return end - start;
}

long get_csv_record(char **out, InputSource *iop, int, CompiledRegexp *, int *errcode) {
    // A record that ends in the data already read: without quotes, one
    // memchr for its newline and one for a quote.
    if (iop->last_read != -1 && iop->buf != nullptr && !(iop->source_flags & SOURCE_INTERNAL) &&
        iop->scan < iop->data_end && iop->scan != iop->buf + iop->carry_size + iop->read_size) {
        char *start = iop->scan;
        auto *nl = static_cast<char *>(std::memchr(start, '\n', static_cast<size_t>(iop->data_end - start)));
        if (nl != nullptr) {
            if (std::memchr(start, '"', static_cast<size_t>(nl - start)) == nullptr)
                return end_csv_record(out, iop, start, nl);
            CsvState state;
            if (char *end = csv_record_end(start, iop->data_end, &state)) return end_csv_record(out, iop, start, end);
        }
    }
    return read_csv_record(out, iop, errcode);
}

RecordReader record_reader() { return opt_csv ? get_csv_record : get_a_record; }

// ===========================================================================
// The main input
// ===========================================================================

// The element ARGV[i] (created empty when missing).
static Node *argv_element(Node *argv, long i) {
    Node **slot = array_lookup(argv, temp_number(static_cast<double>(i)));
    return *slot;
}

static void set_variable(Node *var, Node *value) {
    release_node(var->value);
    var->value = value;
}

// Opens an operand (or "-") into the main record; fatal when it cannot.
static InputSource *open_main(const char *name) {
    InputSource *iop = open_source(name, "r", &main_record);
    if (iop == nullptr) fatal_message("cannot open file `%s' for reading (%s)", name, std::strerror(errno));
    if (iop == &main_record) iop->source_flags |= SOURCE_STATIC_RECORD;
    return iop;
}

bool (*operand_assign)(char *text);

InputSource *next_main_source(bool skipping) {
    if (skipping) {
        if (main_source != nullptr) close_source(main_source);
        main_source = nullptr;
        return nullptr;
    }
    if (main_source != nullptr) {
        if (main_source->last_read != -1) return main_source;
        close_source(main_source);
        main_source = nullptr;
    }
    Node *argv = ARGV_node;
    for (;;) {
        Node *argc = ARGC_node;
        if (argv == nullptr || argc == nullptr || argc->type != Node_var) break;
        if (argv_next >= double_to_int64(to_number(argc->value))) break;
        long index = argv_next++;
        if (argv->type != Node_var_array && argv->type != Node_var) break;
        Node *arg = to_string(argv_element(argv, index));
        if (arg->str_len == 0) continue;
        arg->stptr[arg->str_len] = '\0';
        if (!opt_traditional) set_variable(ARGIND_node, plain_number(static_cast<double>(index)));
        if (operand_assign(arg->stptr)) continue;
        files_opened++;
        main_source = open_main(arg->stptr);
        set_variable(FILENAME_node, dupnode(arg));
        FNR = 0;
        return main_source;
    }
    if (files_opened == 0) {  // only assignments, empty operands, or none: standard input
        files_opened++;
        set_variable(FILENAME_node, make_str_node("-", 1, 0));
        main_source = open_main("-");
        return main_source;
    }
    return nullptr;
}

bool is_main_source(const InputSource *iop) { return iop != nullptr && iop == main_source; }

int read_main_record(InputSource *iop) {
    if (iop->last_read == -1) return 1;
    char *text;
    long len = iop->reader(&text, iop, rs_first_char, rs_pattern, nullptr);
    if (len < 0) return 1;
    NR++;
    FNR++;
    set_record(text, static_cast<size_t>(len), true);
    return 0;
}

void skip_to_next_file() { next_main_source(true); }

// ===========================================================================
// Hooks
// ===========================================================================

void update_RS() {
    static bool warned, warned_csv;
    Node *v = RS_node->value;
    if (saved_RS != nullptr && value_compare(saved_RS, v) == 0) return;
    if (opt_csv && saved_RS != nullptr) warn_ignored_in_csv_mode("RS", &warned_csv);
    release_node(saved_RS);
    saved_RS = dupnode(v);
    paragraph_mode = false;
    v = to_string(v);
    if (rs_pattern != nullptr) {
        free_separator(rs_pattern);
        rs_pattern = nullptr;
    }
    rs_first_char = v->str_len > 0 ? static_cast<unsigned char>(v->stptr[0]) : 0;
    if (v->str_len == 0) {
        paragraph_mode = true;
    } else if (v->str_len > 1) {
        if (opt_lint && !warned) {
            warned = true;
            warning_message("multicharacter value of `RS' is not portable");
        }
        if (!opt_traditional) rs_pattern = compile_separator(v->stptr, v->str_len, ignore_case);
    }
    refresh_field_splitting();
}

// An assigned count keeps at most the largest integer a double holds
// exactly: counting on from there would take 2^63 - 2^53 records to
// overflow the counter.
constexpr double RECORD_COUNT_MAX = 9007199254740992.0;  // 2^53

static long record_count(double x) { return double_to_int64(x > RECORD_COUNT_MAX ? RECORD_COUNT_MAX : x); }

void update_NR() { NR = record_count(to_number(NR_node->value)); }

void update_FNR() { FNR = record_count(to_number(FNR_node->value)); }

}  // namespace doro
