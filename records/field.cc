// Fields: the field table, lazy splitting, NF, rebuilding $0, split().
//
// Splitting is lazy and resumable.  `set_record` only installs the text;
// the first reference to `$k` runs the current splitter for k fields and
// remembers where it stopped (the resume point), so `$1` on a long record
// looks at the first field only, and a later `$5` goes on from there.  NF
// stays -1 until a split reaches the end of the text.
//
// Performance decisions:
// First, fields point into `$0`'s text: a split field is the slot's own
// Node re-aimed at the record (no copy, no allocation).  The slot Nodes are
// kept across records and reset in place, so a record costs no allocation
// once the table has grown to the widest record seen.
// Second, the splitters store a sentinel past the end of the text (every
// record text has a writable byte there), so the inner loops test one byte
// per step; the single-character splitter is one memchr per field.
// Third, the splitter is chosen once per FS assignment (`update_FS`), and
// the six splitters are instantiated twice -- for the field table and for
// split()'s array -- so storing a field is a direct call.
// Fourth, `$0` is rebuilt only when its text is used after a field or NF
// assignment.
#include "records/field.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "records/record.h"
#include "regex/re.h"
#include "regex/syntax.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {

Node **fields_arr;
static long field_slots;
long fields_split;
long NF;
bool record_current;

// The largest 32-bit value: "as many fields as there are", numbered from 1.
constexpr long SPLIT_EVERYTHING = 2147483647;

// Flags of a field split out of the record.
constexpr uint16_t FIELD_FLAGS = STRING | STR | MAYBE_NUM | SCALAR | FIELD;

namespace {

enum class Splitter { blank, posix_blank, single, regexp, per_char, widths, csv };

}  // namespace

static Splitter field_splitter = Splitter::blank;
static CompiledRegexp *fs_pattern;  // the regexp splitter's pattern
static bool blank_fs;               // FS is a single blank
static Node *record_fs;             // FS as it was when the record was installed
static Node *saved_FS;              // the values the rule was last built from
static Node *saved_RS;
static bool fs_changed;             // the next record takes a new record_fs
static char *split_resume;          // where the last partial split stopped
static Node *empty_field;
static char *databuf;               // the record text buffer
static size_t databuf_size;
static int *field_widths;           // 0, the widths, -1
static char *csv_values;            // the values of the record's quoted CSV fields
static size_t csv_values_size;
static char *csv_values_end;        // where the next one goes
static char *csv_split_values;      // the same for split()
static size_t csv_split_values_size;
static size_t widths_capacity = 1;

static Node *new_empty_field() {
    Node *n = newnode(Node_val);
    *n = *empty_field;
    return n;
}

// Slot k becomes empty: a split field is reset in place (nothing else holds
// it), an assigned value is released.
static void reset_field(long k) {
    Node *n = fields_arr[k];
    if (!(n->flags & (MALLOC | TEMP | PERM))) {
        *n = *empty_field;
    } else {
        release_node(n);
        fields_arr[k] = new_empty_field();
    }
}

// The table grows to at least n+1 slots; the new slots are empty fields.
static void grow_fields_arr(long n) {
    long slots = field_slots * 2 > n ? field_slots * 2 : n;
    fields_arr = static_cast<Node **>(
        checked_realloc(fields_arr, static_cast<size_t>(slots + 1) * sizeof(Node *), "grow_fields_arr", "fields_arr"));
    for (long k = field_slots + 1; k <= slots; k++) fields_arr[k] = new_empty_field();
    field_slots = slots;
}

// ===========================================================================
// Storing fields
// ===========================================================================

namespace {

using StoreRoutine = void (*)(long k, char *text, long len, Node *arg);

}  // namespace

static void store_field(long k, char *text, long len, Node *) {
    if (k > field_slots) grow_fields_arr(k);
    Node *n = fields_arr[k];
    n->stptr = text;
    n->str_len = static_cast<uint32_t>(len);
    n->flags = FIELD_FLAGS;
}

// split's pieces, gathered while its splitter runs (no program code runs
// then) and stored into the array in one go.
static SplitPiece *split_found;
static size_t split_found_size;

static void store_element(long k, char *text, long len, Node *) {
    if (static_cast<size_t>(k) > split_found_size)
        split_found = grow_array(split_found, &split_found_size, static_cast<size_t>(k), 64, "split", "pieces");
    split_found[k - 1] = {text, static_cast<size_t>(len)};
}

// Stores the `count` pieces gathered into `array`; a list grown for a huge
// split is not kept.
static long store_pieces(Node *array, long count) {
    array_split_pieces(array, split_found, count);
    if (split_found_size > 65536) {
        std::free(split_found);
        split_found = nullptr;
        split_found_size = 0;
    }
    return count;
}

namespace {

// ===========================================================================
// Splitters.  Each produces fields last+1, last+2, ... up to `up_to` from
// the `len` bytes at `*pos`, leaves `*pos` where it stopped, and returns the
// number of the last field produced.  A rest of length zero makes no field.
// ===========================================================================

// Keeps the byte past the end of a text while a sentinel stands there.
struct Sentinel {
    char *at;
    char saved;
    Sentinel(char *p, char c) : at(p), saved(*p) { *p = c; }
    ~Sentinel() { *at = saved; }
    Sentinel(const Sentinel &) = delete;
    Sentinel &operator=(const Sentinel &) = delete;
};

}  // namespace

// blank_bytes<POSIX>[b]: byte b separates fields under the default FS
// (space, tab, and newline except in POSIX mode).  A table lookup is one
// load per byte where the three compares cost four to five instructions;
// the field scan is a third of the time of { $2 = "x" } per record.
template <bool POSIX>
static constexpr std::array<bool, 256> make_blank_bytes() {
    std::array<bool, 256> t{};
    t[' '] = t['\t'] = true;
    t['\n'] = !POSIX;
    return t;
}
template <bool POSIX>
static constexpr std::array<bool, 256> blank_bytes = make_blank_bytes<POSIX>();

template <StoreRoutine STORE, bool POSIX>
static long blank_split(long up_to, char **pos, long len, Node *fs, long last, Node *arg) {
    char *scan = *pos;
    if (len == 0) return last;
    char *end = scan + len;
    if (fs->str_len == 0) {  // --traditional FS "": the rest is one field
        STORE(++last, scan, len, arg);
        *pos = end;
        return last;
    }
    auto blank = [](char c) { return blank_bytes<POSIX>[static_cast<unsigned char>(c)]; };
    Sentinel guard(end, ' ');
    while (last < up_to) {
        while (scan < end && blank(*scan)) scan++;
        if (scan == end) break;
        char *field = scan;
        // Four bytes a pass: the blank at `end` stops every test in time.
        while (!blank(scan[0]) && !blank(scan[1]) && !blank(scan[2]) && !blank(scan[3])) scan += 4;
        while (!blank(*scan)) scan++;
        STORE(++last, field, scan - field, arg);
        if (scan == end) break;
        scan++;
    }
    *pos = scan;
    return last;
}

template <StoreRoutine STORE>
static long single_split(long up_to, char **pos, long len, Node *fs, long last, Node *arg) {
    char *scan = *pos;
    if (len == 0) return last;
    char *end = scan + len;
    int sep = fs->str_len > 0 ? static_cast<unsigned char>(fs->stptr[0]) : '\n';
    const bool fold = ignore_case && is_ascii_letter(sep);
    if (fold) sep = case_fold_table[static_cast<unsigned char>(sep)];
    Sentinel guard(end, static_cast<char>(sep));
    while (last < up_to) {
        char *field = scan;
        if (fold) {
            while (case_fold_table[static_cast<unsigned char>(*scan)] != sep) scan++;
        } else {
            scan = static_cast<char *>(std::memchr(scan, sep, static_cast<size_t>(end - scan) + 1));
        }
        STORE(++last, field, scan - field, arg);
        if (scan == end) break;
        if (++scan == end) {  // a separator at the end: one more, empty, field
            STORE(++last, scan, 0, arg);
            break;
        }
    }
    *pos = scan;
    return last;
}

// `Search` finds the separator as search_separator does.
template <StoreRoutine STORE, class Search>
[[gnu::always_inline]] static inline long separator_split(long up_to, char **pos, long len, CompiledRegexp *re,
                                                          long last, Node *arg, Search search) {
    char *scan = *pos;
    if (len == 0) return last;
    char *end = scan + len;
    if (paragraph_mode && blank_fs)
        while (scan < end && (*scan == ' ' || *scan == '\t' || *scan == '\n')) scan++;
    char *field = scan;
    while (scan < end && last < up_to) {
        long match_end;
        long at = search(re, scan, end - scan, &match_end);
        if (at < 0) break;
        if (match_end == at) {  // an empty match separates nothing
            if (++scan == end) {
                STORE(++last, field, end - field, arg);
                field = end;
            }
            continue;
        }
        STORE(++last, field, scan + at - field, arg);
        scan += match_end;
        field = scan;
        if (scan == end) {
            STORE(++last, scan, 0, arg);
            break;
        }
    }
    if (last < up_to && field < end) {
        STORE(++last, field, end - field, arg);
        field = end;
    }
    *pos = field;
    return last;
}

// A separator of one byte set under + or alone (/[ .;]+/) is looked for
// in this loop, without a search call per field: the end of the text holds
// a member while the loop runs, so the scan for the next one tests nothing
// else, four bytes a pass.  Members match one byte at least, so no match
// is empty.  split($0, w, /[ .;]+/) with about 18 pieces a record
// (split_regexp, 5 MB): the splitting's own part 65M -> 57M instructions.
template <StoreRoutine STORE>
static long run_split(long up_to, char **pos, long len, const CompiledRegexp *re, long last, Node *arg) {
    const unsigned char *cls = re->run_class;
    const bool repeats = re->run_repeats;
    char *field = *pos;
    char *end = field + len;
    Sentinel guard(end, static_cast<char>(re->run_member));
    auto member = [cls](const char *p) { return cls[static_cast<unsigned char>(*p)] != 0; };
    while (last < up_to) {
        char *p = field;
        while (end - p > 3 && !member(p) && !member(p + 1) && !member(p + 2) && !member(p + 3)) p += 4;
        while (!member(p)) p++;
        if (p == end) break;
        STORE(++last, field, p - field, arg);
        p++;
        if (repeats)
            while (p < end && member(p)) p++;
        field = p;
        if (p == end) {  // a separator at the end: one more, empty, field
            STORE(++last, p, 0, arg);
            *pos = p;
            return last;
        }
    }
    if (last < up_to) {
        STORE(++last, field, end - field, arg);
        field = end;
    }
    *pos = field;
    return last;
}

template <StoreRoutine STORE>
static long regexp_split(long up_to, char **pos, long len, CompiledRegexp *re, long last, Node *arg) {
    if (len == 0) return last;
    if (re->run_class != nullptr && !(paragraph_mode && blank_fs)) return run_split<STORE>(up_to, pos, len, re, last, arg);
    return separator_split<STORE>(up_to, pos, len, re, last, arg, search_separator);
}

template <StoreRoutine STORE>
static long per_char_split(long up_to, char **pos, long len, long last, Node *arg) {
    char *scan = *pos;
    char *end = scan + len;
    while (last < up_to && scan < end) {
        STORE(++last, scan, 1, arg);
        scan++;
    }
    *pos = scan;
    return last;
}

// Cuts every width at once, whatever was asked for: resuming after a width
// that ended exactly at the end of the text would otherwise lose the empty
// fields of the widths still to come, and NF would depend on which field
// was referenced first.  Records have few widths.
template <StoreRoutine STORE>
static long width_split(long, char **pos, long len, long last, Node *arg) {
    char *scan = *pos;
    if (len == 0) return last;
    char *end = scan + len;
    for (long k = last + 1; field_widths[k] != -1; k++) {
        long w = field_widths[k];
        if (w < 0) w = 0;  // a negative width cuts nothing
        if (w > end - scan) w = end - scan;
        STORE(k, scan, w, arg);
        scan += w;
        last = k;
    }
    *pos = end;
    return last;
}

// Where the value of the next quoted CSV field is written: a buffer as long
// as the text being split at least, so that a field points there as an
// unquoted one points into the text.
static char *csv_out;

// CSV fields: an unquoted one runs to the next comma; a quoted one loses its
// quotes, a doubled quote inside stands for one, and text after the closing
// quote belongs to the same field.  A field opened by a quote that never
// closes runs to the end of the text.  A quoted field with neither (the
// common case) is the text between its quotes, in place; only the others
// are written out.
template <StoreRoutine STORE>
static long csv_split(long up_to, char **pos, long len, long last, Node *arg) {
    char *scan = *pos;
    if (len == 0) return last;
    char *end = scan + len;
    while (last < up_to) {
        char *stop;
        if (*scan == '"') {
            char *value = ++scan;
            scan = static_cast<char *>(std::memchr(scan, '"', static_cast<size_t>(end - scan)));
            if (scan == nullptr) scan = end;
            if (scan + 1 >= end || scan[1] == ',') {  // closed before a comma or the end, or never closed
                STORE(++last, value, scan - value, arg);
                stop = scan < end ? scan + 1 : end;
            } else {  // a doubled quote or text after the closing quote: the value is written out
                char *out = csv_out;
                char *from = value;  // the data not written yet
                for (;;) {
                    // `scan` is at a quote, or at the end of a field never closed
                    std::memcpy(out, from, static_cast<size_t>(scan - from));
                    out += scan - from;
                    if (scan == end) break;
                    if (scan + 1 < end && scan[1] == '"') {  // doubled: one quote
                        *out++ = '"';
                        from = scan += 2;
                        while (scan < end && *scan != '"') scan++;
                        continue;
                    }
                    from = ++scan;  // closed: what follows, to the comma, belongs to the field
                    while (scan < end && *scan != ',') scan++;
                    std::memcpy(out, from, static_cast<size_t>(scan - from));
                    out += scan - from;
                    break;
                }
                STORE(++last, csv_out, out - csv_out, arg);
                csv_out = out;
                stop = scan;
            }
        } else {
            stop = static_cast<char *>(std::memchr(scan, ',', static_cast<size_t>(end - scan)));
            if (stop == nullptr) stop = end;
            STORE(++last, scan, stop - scan, arg);
        }
        scan = stop;
        if (scan == end) break;
        if (++scan == end) {  // a comma at the end: one more, empty, field
            STORE(++last, scan, 0, arg);
            break;
        }
    }
    *pos = scan;
    return last;
}

// Makes `*buffer` hold at least `len` bytes and aims csv_out at it.
static void aim_csv_out(char **buffer, size_t *size, long len) {
    if (*size < static_cast<size_t>(len) + 1) {
        std::free(*buffer);
        *size = grown_capacity(*size, static_cast<size_t>(len) + 1, 256);
        *buffer = static_cast<char *>(checked_malloc(*size, "csv_split", "values"));
    }
    csv_out = *buffer;
}

template <StoreRoutine STORE>
static long run_splitter(Splitter kind, long up_to, char **pos, long len, Node *fs, CompiledRegexp *re, long last,
                  Node *arg) {
    switch (kind) {
    case Splitter::blank: return blank_split<STORE, false>(up_to, pos, len, fs, last, arg);
    case Splitter::posix_blank: return blank_split<STORE, true>(up_to, pos, len, fs, last, arg);
    case Splitter::single: return single_split<STORE>(up_to, pos, len, fs, last, arg);
    case Splitter::regexp: return regexp_split<STORE>(up_to, pos, len, re, last, arg);
    case Splitter::per_char: return per_char_split<STORE>(up_to, pos, len, last, arg);
    case Splitter::widths: return width_split<STORE>(up_to, pos, len, last, arg);
    case Splitter::csv: return csv_split<STORE>(up_to, pos, len, last, arg);
    }
    internal_error();
}

// Splits the current record on to `up_to` fields (SPLIT_ALL: to its end);
// sets NF when the end was reached.
static void split_record(long up_to) {
    Node *r = fields_arr[0];
    if (fields_split == 0) split_resume = r->stptr;
    char *end = r->stptr + r->str_len;
    if (field_splitter == Splitter::csv) {
        // The record's quoted values stay where they are written until the
        // record changes: the buffer grows only when a split begins.
        if (fields_split == 0) {
            aim_csv_out(&csv_values, &csv_values_size, r->str_len);
            csv_values_end = csv_out;
        }
        csv_out = csv_values_end;
    }
    fields_split = run_splitter<store_field>(field_splitter, up_to, &split_resume, end - split_resume, record_fs,
                                             fs_pattern, fields_split, nullptr);
    if (field_splitter == Splitter::csv) csv_values_end = csv_out;
    if (split_resume == end) NF = fields_split;
}

// Finishes splitting the current record with the rule it was begun with.
static void finish_split() {
    if (fields_arr != nullptr && NF == -1) split_record(SPLIT_ALL);
}

// ===========================================================================
// Regexp separators
// ===========================================================================

CompiledRegexp *compile_separator(const char *text, size_t length, bool fold) {
    return make_regexp(text, length, fold ? 1 : 0, 1);
}

void free_separator(CompiledRegexp *rp) { regexp_free(rp); }

// A search that gave up (-2) ends the run: taking it for "no separator"
// would silently cut records or fields in the wrong places.
long search_separator(CompiledRegexp *rp, char *text, long length, long *match_end) {
    size_t end;
    int at = regexp_search_whole(rp, text, 0, static_cast<size_t>(length), &end);
    if (at == -2) fatal_message("regular expression too complex: matcher gave up");
    if (at < 0) return -1;
    *match_end = static_cast<long>(end);
    return at;
}

// ===========================================================================
// The record
// ===========================================================================

void init_fields() {
    fields_arr = static_cast<Node **>(checked_malloc(sizeof(Node *), "init_fields", "fields_arr"));
    field_slots = 0;
    fields_split = 0;
    Node *r = newnode(Node_val);
    *r = *null_value;
    r->flags = static_cast<uint16_t>((r->flags | FIELD | SCALAR) & ~PERM);
    fields_arr[0] = r;
    split_resume = r->stptr;
    record_fs = dupnode(FS_node->value);
    empty_field = newnode(Node_val);
    *empty_field = *null_value;
    empty_field->flags =
        static_cast<uint16_t>((empty_field->flags | FIELD | SCALAR) & ~(PERM | NUM | NUMBER | MAYBE_NUM));
    empty_field->str_fmt = -1;
    record_current = true;
}

// The text of a rebuilt or assigned $0 that set_record dropped while no
// one else held it, kept for the next rebuild or substitution: { $2 = "x" }
// and { gsub(/a/, "A") } would otherwise make a malloc and a free per
// record (about 100 instructions).  At least
// spare_size bytes are usable.
static char *spare_text;
static size_t spare_size;

char *take_spare_text(size_t need, size_t *size) {
    if (spare_text == nullptr || spare_size < need) return nullptr;
    char *text = spare_text;
    *size = spare_size;
    spare_text = nullptr;
    return text;
}

void set_record(const char *text, size_t length, bool copy) {
    NF = -1;
    for (long k = 1; k <= fields_split; k++) reset_field(k);
    fields_split = 0;
    if (fs_changed) {
        release_node(record_fs);
        record_fs = dupnode(FS_node->value);
        fs_changed = false;
    }
    if (copy) {
        if (databuf_size < length + 2) {
            size_t size = grown_capacity(databuf_size, length + 2, 512);
            std::free(databuf);  // nothing in it is kept
            databuf = static_cast<char *>(checked_malloc(size, "set_record", "databuf"));
            databuf_size = size;
        }
        std::memcpy(databuf, text, length);
        databuf[length] = '\0';
        Node *r = fields_arr[0];
        if (r->flags & (MALLOC | TEMP | PERM)) {  // an assigned or rebuilt $0
            // Ours alone (a holder elsewhere raises str_refs; the fields over
            // it were reset above) and not the new text's source: the node
            // stays and its text is kept for rebuild_record.
            if (r->type == Node_val && (r->flags & (MALLOC | TEMP | PERM | STR)) == (MALLOC | STR) && r->str_refs == 1 &&
                (text + length < r->stptr || text > r->stptr + r->str_len + 1)) {
                std::free(spare_text);
                spare_text = r->stptr;
                spare_size = std::max(size_t{r->str_len} + 2, platform_block_size(r->stptr));
                std::memset(static_cast<void *>(r), 0, sizeof(Node));
                r->type = Node_val;
            } else {
                release_node(r);
                r = fields_arr[0] = newnode(Node_val);
            }
        }
        r->stptr = databuf;
        r->str_len = static_cast<uint32_t>(length);
        r->str_refs = 1;
        r->str_fmt = -1;
        r->flags = FIELD_FLAGS;
    }
    fields_arr[0]->flags |= MAYBE_NUM;
    record_current = true;
}

void resplit_record() {
    Node *r = to_string(fields_arr[0]);
    if (r->str_fmt != -1) {
        // A number's text would be made again, and freed, under another
        // CONVFMT or by print's OFMT while the fields point into it: the
        // record becomes a string of its own (input-like, numeric if it
        // looks it).
        Node *text = make_str_node(r->stptr, r->str_len, 0);
        text->flags |= MAYBE_NUM;
        release_node(fields_arr[0]);
        fields_arr[0] = r = text;
    }
    set_record(r->stptr, r->str_len, false);
}

void rebuild_record() {
    if (NF == -1) internal_error();  // NF != -1
    Node *ofs = to_string(OFS_node->value);
    size_t total = 0;
    for (long k = 1; k <= NF; k++) total += to_string(fields_arr[k])->str_len;
    if (NF > 1) total += static_cast<size_t>(NF - 1) * ofs->str_len;
    size_t spare;
    char *text = take_spare_text(total + 2, &spare);
    if (text == nullptr) text = static_cast<char *>(checked_malloc(total + 2, "rebuild_record", "ops"));
    char *p = text;
    for (long k = 1; k <= NF; k++) {
        Node *f = fields_arr[k];
        if (f->str_len == 1)
            *p++ = f->stptr[0];
        else if (f->str_len > 0)
            p = static_cast<char *>(std::memcpy(p, f->stptr, f->str_len)) + f->str_len;
        if (k < NF) {
            if (ofs->str_len == 1)
                *p++ = ofs->stptr[0];
            else if (ofs->str_len > 0)
                p = static_cast<char *>(std::memcpy(p, ofs->stptr, ofs->str_len)) + ofs->str_len;
        }
    }
    *p = '\0';
    Node *record = make_str_node(text, total, ADOPT_BUFFER);

    // Re-aim the fields at their places in the new text; an empty split
    // field too, which pointed into the old one.
    p = text;
    for (long k = 1; k <= NF; k++) {
        Node *f = fields_arr[k];
        size_t len = f->str_len;
        if (f->flags & FIELD) {  // a split field: the slot's own node
            f->stptr = p;
            f->flags &= static_cast<uint16_t>(~(MALLOC | TEMP | PERM | STRING));
        } else if (len > 0) {  // an assigned value: a field over the new text, keeping its number
            Node *n = newnode(Node_val);
            n->stptr = p;
            n->str_len = static_cast<uint32_t>(len);
            n->str_fmt = -1;
            n->num_value = f->num_value;
            n->flags = static_cast<uint16_t>(FIELD | STR | SCALAR | (f->flags & (STRING | NUM | NUMBER | MAYBE_NUM)));
            release_node(f);
            fields_arr[k] = n;
        }
        p += len + ofs->str_len;
    }
    release_node(fields_arr[0]);
    fields_arr[0] = record;
    record_current = true;
}

Node **field_slot_general(long n, AssignHook *hook) {
    if (n == 0) {
        if (!record_current) {
            finish_split();
            rebuild_record();
        }
        if (hook != nullptr) *hook = resplit_record;
        return &fields_arr[0];
    }
    if (hook != nullptr) {
        *hook = nullptr;
        record_current = false;
    }
    if (n <= fields_split) return &fields_arr[n];
    if (NF == -1) {
        split_record(n);
        if (n == SPLIT_ALL) n = fields_split;
    }
    if (n > fields_split) {
        if (hook == nullptr) return &empty_field;  // a reference past the end creates nothing
        if (n > field_slots) grow_fields_arr(n);
        NF = fields_split = n;
    }
    return &fields_arr[n];
}

// ===========================================================================
// Hooks
// ===========================================================================

void update_NF() {
    long value = double_to_int32(to_number(NF_node->value));
    if (fields_arr == nullptr) {  // the creation hook: no record yet
        NF = value;
        return;
    }
    if (NF == -1) internal_error();  // NF != -1
    if (value < 0) fatal_message("NF set to negative value");
    if (value > field_slots) grow_fields_arr(value);
    long low = value < fields_split ? value : fields_split;
    long high = value < fields_split ? fields_split : value;
    for (long k = low + 1; k <= high; k++) reset_field(k);
    NF = fields_split = value;
    record_current = false;
}

// Compiles a separator pattern made here from FS's one byte.
static CompiledRegexp *compile_made_pattern(const char *text) {
    return compile_separator(text, std::strlen(text), ignore_case);
}

void update_FS() {
    finish_split();  // the new rule applies from the next record
    if (opt_csv) {  // FS is not used
        field_splitter = Splitter::csv;
        return;
    }
    Node *fs = FS_node->value;
    if (saved_FS == nullptr || value_compare(saved_FS, fs) != 0 || value_compare(saved_RS, RS_node->value) != 0) {
        release_node(saved_FS);
        release_node(saved_RS);
        saved_FS = dupnode(fs);
        saved_RS = dupnode(RS_node->value);
        fs_changed = true;
    }
    if (fs_pattern != nullptr) {
        free_separator(fs_pattern);
        fs_pattern = nullptr;
    }
    blank_fs = false;
    fs = to_string(fs);
    const char *made = nullptr;
    char text[8];
    int c = fs->str_len == 1 ? static_cast<unsigned char>(fs->stptr[0]) : -1;
    if (fs->str_len == 0 && !opt_traditional) {
        field_splitter = Splitter::per_char;
    } else if (fs->str_len > 1) {
        field_splitter = Splitter::regexp;
    } else if (paragraph_mode) {
        // A newline always separates fields in paragraph mode.
        field_splitter = Splitter::single;
        if (c == ' ') {
            blank_fs = true;
            made = "[ \t\n]+";
        } else if (c == '^') {  // "[^\n]" would be a negated list
            made = "[\n^]";
        } else if (c == '\\') {
            made = "[\\\\\n]";
        } else if (c != -1 && c != '\n') {
            text[0] = '[';
            text[1] = static_cast<char>(c);
            text[2] = '\n';
            text[3] = ']';
            text[4] = '\0';
            made = text;
        }
    } else {
        field_splitter = opt_posix ? Splitter::posix_blank : Splitter::blank;
        if (c == ' ') {
            blank_fs = true;
        } else if (c != -1) {
            field_splitter = Splitter::single;
            if (ignore_case && is_ascii_letter(c)) {
                text[0] = '[';
                text[1] = static_cast<char>(c);
                text[2] = ']';
                text[3] = '\0';
                made = text;
            }
        }
    }
    if (made != nullptr) {
        fs_pattern = compile_made_pattern(made);
        field_splitter = Splitter::regexp;
    } else if (field_splitter == Splitter::regexp) {
        fs_pattern = compile_separator(fs->stptr, fs->str_len, ignore_case);
    }
}

// --lint: assigning FS, FIELDWIDTHS or RS in CSV mode changes nothing (said
// once for each).
void warn_ignored_in_csv_mode(const char *name, bool *warned) {
    if (opt_lint && !*warned) {
        *warned = true;
        warning_message("%s is not used in CSV mode (--csv)", name);
    }
}

void assign_FS() {
    static bool warned;
    if (opt_csv) warn_ignored_in_csv_mode("FS", &warned);
    update_FS();
}

void set_FIELDWIDTHS() {
    static bool warned;
    if (opt_lint && !warned) {
        warned = true;
        warning_message("use of FIELDWIDTHS is a doro extension");
    }
    if (opt_traditional) return;
    if (opt_csv) {
        static bool warned_csv;
        warn_ignored_in_csv_mode("FIELDWIDTHS", &warned_csv);
        return;
    }
    finish_split();
    field_splitter = Splitter::widths;
    const char *scan = to_string(FIELDWIDTHS_node->value)->stptr;
    size_t count = 0;
    auto put = [&count](int w) {
        field_widths = grow_array(field_widths, &widths_capacity, count + 1, 1, "set_FIELDWIDTHS", "FIELDWIDTHS");
        field_widths[count++] = w;
    };
    put(0);
    for (;;) {
        char *end;
        double w = std::strtod(scan, &end);
        if (end == scan) break;
        put(double_to_int32(w));
        scan = end;
    }
    put(-1);
}

bool fields_by_widths() { return field_splitter == Splitter::widths; }

void refresh_field_splitting() {
    if (!fields_by_widths()) update_FS();
}

// ===========================================================================
// split()
// ===========================================================================

long split_like_fields(char *text, long len, Node *array) {
    char *pos = text;
    if (field_splitter == Splitter::csv) aim_csv_out(&csv_split_values, &csv_split_values_size, len);
    return store_pieces(array, run_splitter<store_element>(field_splitter, SPLIT_EVERYTHING, &pos, len,
                                                          to_string(FS_node->value), fs_pattern, 0, array));
}

long split_by_separator(char *text, long len, Node *array, Node *fs, CompiledRegexp *re) {
    Splitter kind;
    if (re != nullptr)
        kind = Splitter::regexp;
    else if (fs->str_len == 0)
        kind = Splitter::per_char;
    else
        kind = fs->stptr[0] == ' ' ? (opt_posix ? Splitter::posix_blank : Splitter::blank) : Splitter::single;
    char *pos = text;
    return store_pieces(array, run_splitter<store_element>(kind, SPLIT_EVERYTHING, &pos, len, fs, re, 0, array));
}

}  // namespace doro
