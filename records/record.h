// The record reader: input sources and their buffers, cutting records by
// RS (one character, paragraph mode or a regexp) with RT, the walk over
// ARGV, the NR/FNR counters, `nextfile`, and the hooks of RS, NR and FNR.
//
// Invariants:
// - A source's buffer is, in order: the carry-over area (`carry_size`
//   bytes), the read area (`read_size` bytes), one sentinel byte and one
//   spare byte.  After every read the byte at `data_end` holds the current
//   separator, so the single-character scan needs no bounds test.
// - A record returned by `get_a_record` points into the source's buffer and
//   is followed by a NUL; it stays valid until the next read from that
//   source.  The main loop copies it into `$0` (`set_record`).
// - Once `last_read` is -1 the source gives no more records.
//
// Callers: the driver (the record loop, the hooks), getline (io/getline),
// the special files (io/source), `close` (`close_source`,
// `next_main_source`), the interpreter (`skip_to_next_file`).
#pragma once

#include <cstddef>

#include "values/node.h"

namespace doro {

struct CompiledRegexp;
struct InputSource;

// Initial size of the carry-over area; it doubles until an unfinished
// record fits, so a record of any length costs log2(length/256) moves.
constexpr int CARRY_START = 256;

// The record reader of a source: see `get_a_record`.
using RecordReader = long (*)(char **out, InputSource *iop, int rs_char, CompiledRegexp *rs_re, int *errcode);

// Flag bits of `source_flags`.
constexpr int SOURCE_INTERNAL = 0x2;       // a complete text in memory; no descriptor, nothing read
constexpr int SOURCE_KEEP_STORAGE = 0x4;   // closing frees neither buf nor the record
constexpr int SOURCE_STATIC_RECORD = 0x10; // the record is static: closing frees buf only

struct InputSource {
    const char *source_name;  // for messages; not owned
    int descriptor;           // -1 for an internal text
    char *buf;                // none until the first read
    char *scan;               // where the next record begins
    char *data_end;           // one past the last byte read
    int read_size;
    int last_read;            // byte count of the last read; -1 once exhausted
    int carry_size;           // -2: no buffer yet; 0 for an internal text
    int source_flags;
    RecordReader reader;      // record_reader()'s; callers go through it
};

// ===========================================================================
// Reader state shared with getline and the field layer
// ===========================================================================
// The compiled multi-character RS, or none.
extern CompiledRegexp *rs_pattern;
// RS is empty: records are separated by blank lines.
extern bool paragraph_mode;
// First byte of the current RS (NUL when RS is empty).
extern int rs_first_char;

// ===========================================================================
// Sources
// ===========================================================================
// Cuts the next record out of `iop`: its length with `*out` pointing at its
// first byte (NUL-terminated in place), or -1 at end of input (`*out` none).
// A read error is stored in `*errcode` when given (and not --traditional),
// else it is fatal.  Sets RT unless --traditional.
long get_a_record(char **out, InputSource *iop, int rs_char, CompiledRegexp *rs_re, int *errcode);
// The same in CSV mode (--csv): a record ends at the first newline outside
// a quoted field; a carriage return before it is dropped from the record
// and kept in RT.  A quoted field still open at the end of the source ends
// the record there, with a warning.
long get_csv_record(char **out, InputSource *iop, int rs_char, CompiledRegexp *rs_re, int *errcode);
// The reader of every source: get_csv_record in CSV mode, else get_a_record.
RecordReader record_reader();
// A source over `fd` built in `iop` (a new record when none), or none when
// `fd` is -1.  The name is kept, not copied.
InputSource *iop_alloc(int fd, const char *name, InputSource *iop);
// Closes (an internal text: rewinds) a source; 1 when closing the
// descriptor failed (a warning was given), else 0.  Keeps `$0` valid.
int close_source(InputSource *iop);

// ===========================================================================
// The main input
// ===========================================================================
// With `skipping`, closes the current main input and gives none; otherwise
// the current main input if not exhausted, else the next operand opened
// (standard input when no operand is a file), or none when input is over.
InputSource *next_main_source(bool skipping);
// Reads one record of `iop` into `$0` counting NR and FNR: 0, or 1 at the
// end of the source.
int read_main_record(InputSource *iop);
// Performs an operand written name=value, or gives false when it is none
// (the operand then names a file); start-up sets it to the command-line
// assignment.
extern bool (*operand_assign)(char *text);
// `nextfile`: closes the current input file.  The caller then leaves the
// rule list as `next` does; the record loop goes on with the next operand.
void skip_to_next_file();
// True when `iop` is the current main input (plain getline reads it).
bool is_main_source(const InputSource *iop);

// Assignment hooks.
void update_RS();
void update_NR();
void update_FNR();

}  // namespace doro
