// Fields: the current record `$0`, its fields and NF; lazy, resumable
// splitting by FS (blank runs, one character, a regexp, every character) or
// FIELDWIDTHS; rebuilding `$0` with OFS after a field or NF changed; the
// `split` built-in.
//
// Invariants:
// - `fields_arr[0]` is `$0`; slots 1..`field_slots` exist.  Slots past
//   `fields_split` hold unshared copies of the empty field.
// - A split field does not own its text: it points into `$0`'s text and
//   carries FIELD (and no MALLOC), so releasing it frees no text.
// - `NF` is -1 until the record has been split to its end.
// - Every record text has one writable byte past its end: the splitters
//   store a sentinel there and put the old byte back.
// - `record_current` is false after a field or NF assignment: `$0` must be
//   rebuilt before its text is used (`field_slot(0, ...)` does it).
//
// Callers: the interpreter (field references and assignments, the NF
// value, the hooks), the record reader and getline (`set_record`), the
// driver (`init_fields`, the hooks), `sub`/`gsub` on `$0`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/state.h"
#include "values/node.h"

namespace doro {

struct CompiledRegexp;

// The request "split everything and set NF" (one below the largest 32-bit
// value, which the splitters use for "as many as there are").
constexpr long SPLIT_ALL = 2147483646;

// The field table and the split state.
extern Node **fields_arr;
extern long fields_split;
extern long NF;
extern bool record_current;

// Start-up: `$0` empty, no fields.  Called once, before any record.
void init_fields();

// Installs a new `$0` of `length` bytes (copied into the record buffer when
// `copy`, else `text` must be `$0`'s own text) and marks it unsplit.
void set_record(const char *text, size_t length, bool copy);
// The hook after `$0` is assigned: re-splits `$0` with the current rule.
void resplit_record();
// Rebuilds `$0` from fields 1..NF joined by OFS.
void rebuild_record();
// A malloc'd text of at least `need` bytes that a dropped $0 left (its
// size in *size; the caller owns it), or nullptr.
char *take_spare_text(size_t need, size_t *size);

// General case of `field_slot`.
Node **field_slot_general(long n, AssignHook *hook);
// The slot of field n (0 is `$0`).  With `hook` (an assignment follows),
// the field is created and `$0` becomes stale; `*hook` is resplit_record
// for n 0.  Without it, a field past the end is the shared empty field,
// which must not be stored into.  SPLIT_ALL splits all and sets NF.
inline Node **field_slot(long n, AssignHook *hook) {
    if (hook == nullptr && n > 0 && n <= fields_split) return &fields_arr[n];
    if (hook == nullptr && n == 0 && record_current) return &fields_arr[0];
    return field_slot_general(n, hook);
}
// The number of fields, splitting the record to its end if needed.
inline long field_count() {
    if (NF == -1) field_slot_general(SPLIT_ALL, nullptr);
    return NF;
}

// Assignment hooks.
void update_NF();
void update_FS();
// The hook of FS assignments: update_FS, with a --lint warning in CSV mode.
void assign_FS();
// Under --lint, says once (through *warned) that `name` is not used in CSV mode.
void warn_ignored_in_csv_mode(const char *name, bool *warned);
void set_FIELDWIDTHS();
// True while fields are cut by FIELDWIDTHS.
bool fields_by_widths();
// Re-runs update_FS unless field widths are in force (after RS or
// IGNORECASE changed).
void refresh_field_splitting();

// The cutting behind split(): `len` bytes at `text` (NUL-terminated, the
// caller's copy, cut in place) become the elements 1, 2, ... of `array`
// (empty, or a variable that becomes one); the element count.  Cut as the
// fields are (FS, its regexp, field widths aside):
long split_like_fields(char *text, long len, Node *array);
// Cut by the compiled regexp `re`, or when none by the text `fs`: each byte
// when empty, else its one byte (a blank: runs of blanks, as FS " ").
long split_by_separator(char *text, long len, Node *array, Node *fs, CompiledRegexp *re);

// ===========================================================================
// Regexp separators (RS, FS and split), shared with the record reader
// ===========================================================================
// Compiles a separator regexp of `length` bytes (NUL-terminated text).
CompiledRegexp *compile_separator(const char *text, size_t length, bool fold);
void free_separator(CompiledRegexp *rp);
// Searches [text, text+length) for the leftmost-longest match: its start
// offset with its end in `*match_end`, or -1.  The byte at text[length]
// must be writable.
long search_separator(CompiledRegexp *rp, char *text, long length, long *match_end);

}  // namespace doro
