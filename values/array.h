// Associative arrays: chained hash tables that grow through a fixed list of
// prime sizes, the string hash shared with the symbol table, element lookup
// with creation, `in`, deletion, and the scan behind `for (k in a)`.
//
// Invariants:
// - An array whose `buckets` is absent is empty, whatever `array_size` and
//   `table_size` hold; a `Node_var` (a variable never used yet) counts as an
//   empty array too.
// - The bucket of an element is hash_string(index text, array_size); new
//   elements go to the front of their bucket, so a scan visits bucket 0 up
//   and, within a bucket, newest first.  This order is visible to programs.
// - `ARRAYMAXED` is set only while the table has its largest size; it is
//   cleared whenever the array becomes empty.
// - An element is one record holding its chain link, its value slot and its
//   index text.  The text never changes and belongs to the element: it is
//   handed out only as a copy (the scan's `current_index` is a view that a
//   caller copies with `dupnode`).
//
// Callers: the interpreter's array operations (interp/arrays: subscripts,
// `in`, `delete`, `for (k in a)`), `split`, sub's element targets, and
// start-up code that fills ARGV and ENVIRON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "values/node.h"

namespace doro {

// ===========================================================================
// Limits
// ===========================================================================
// A table grows when adding an element would make the average chain longer
// than this: the 143rd element of a 13-bucket table, the 1397th of 127, ...
constexpr int AVG_CHAIN_MAX = 10;

// The bucket counts an array passes through, all prime so that the hash
// modulo the size spreads well.  The last one is the largest table: past
// it the array is ARRAYMAXED and chains simply grow.
constexpr uint32_t ARRAY_TABLE_SIZES[] = {13, 127, 1021, 8191, 16381, 32749, 65497};
constexpr int ARRAY_TABLE_SIZE_COUNT = sizeof ARRAY_TABLE_SIZES / sizeof ARRAY_TABLE_SIZES[0];
static_assert(ARRAY_TABLE_SIZE_COUNT == 7);

// ===========================================================================
// The string hash
// ===========================================================================
// The full 32-bit hash of a text: h = byte + 65599 * h over the bytes taken
// as signed 8-bit values (0x80-0xFF count as -128 .. -1), modulo 2^32.
// Four bytes a step, as h * 65599^4 + b0 * 65599^3 + b1 * 65599^2 +
// b2 * 65599 + b3: the same value, but the four products do not wait for
// each other (a byte at a time, each step waits for the last multiply).
constexpr uint32_t hash_bytes(const char *text, size_t length) {
    constexpr uint32_t p1 = 65599u, p2 = p1 * p1, p3 = p2 * p1, p4 = p3 * p1;
    auto byte = [text](size_t i) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    };
    uint32_t h = 0;
    size_t i = 0;
    for (; i + 4 <= length; i += 4)
        h = h * p4 + byte(i) * p3 + byte(i + 1) * p2 + byte(i + 2) * p1 + byte(i + 3);
    for (; i < length; ++i) h = byte(i) + p1 * h;
    return h;
}

// The bucket of a text in a table of `size` buckets (0 .. size-1).  Arrays,
// the symbol table and the function-use table all hash with it.
constexpr uint32_t hash_string(const char *text, size_t length, uint32_t size) {
    uint32_t h = hash_bytes(text, length);
    return h < size ? h : h % size;
}

static_assert(hash_bytes("abc", 3) == 807794786 && hash_string("abc", 3, 13) == 6);
static_assert(hash_bytes("a\x80", 2) == 6362975 && hash_string("a\x80", 2, 13) == 8);
static_assert(hash_string("", 0, 13) == 0);

// ===========================================================================
// Elements
// ===========================================================================
// An element: one record, its index text after the header (followed by a
// NUL byte).  Records are multiples of 8 bytes and 8-byte aligned: an index
// of up to nine bytes takes 24 bytes, of up to seventeen 32.  A text of
// LONG_INDEX bytes or more keeps its length in front of the record.
// Chains, bucket heads and the side index name elements by a 32-bit
// reference (`ElementRef`, 0 for none) instead of an address.
using ElementRef = uint32_t;
struct Element {
    Node *elem_value;         // the value slot; a new element holds null_value
    ElementRef elem_next;     // next element of the same bucket, or 0
    uint16_t elem_short_len;  // length of the index text, or LONG_INDEX
    char elem_text[2];        // the first bytes of the index text
};
static_assert(offsetof(Element, elem_text) == 14 && sizeof(Element) == 16);
constexpr uint16_t LONG_INDEX = 0xFFFF;

// The index text of `e` (elem_len bytes, then a NUL).
inline const char *elem_text(const Element *e) { return reinterpret_cast<const char *>(e) + offsetof(Element, elem_text); }

// The length of the index text of `e`.
inline uint32_t elem_len(const Element *e) {
    if (e->elem_short_len != LONG_INDEX) return e->elem_short_len;
    uint32_t len;
    std::memcpy(&len, reinterpret_cast<const char *>(e) - sizeof len, sizeof len);
    return len;
}

// ===========================================================================
// Subscripts and elements
// ===========================================================================
// The text an array gives the subscript value `v`: an integral number
// within the 32-bit range is written into `buf` (which must hold
// INDEX_DIGITS bytes) without changing `v`, as converting it would cost an
// allocation and keep a loop counter from being counted in place; any
// other value is converted to string form in place (`to_string`).  Sets
// `*len`.
constexpr size_t INDEX_DIGITS = INTEGER_TEXT_MAX;  // "-2147483648" and a NUL
const char *index_text(Node *v, char *buf, uint32_t *len);

// The value slot of the element `index_value` of `array` (a Node_var_array,
// or a Node_var, which becomes an empty array), creating the element with
// `null_value` when absent.  Takes the text of `index_value` as
// `index_text` does and releases it when TEMP.  Fatal for an array marked
// SCALAR.
Node **array_lookup(Node *array, Node *index_value);

// The element of `array` whose index equals the text of `index_value`
// (already in string form), searched in `bucket`; none when absent.
// Creates nothing.
Element *array_find(Node *array, Node *index_value, uint32_t bucket);

// Makes the variable `var` (a Node_var) an empty array; its value is
// released.
void var_to_array(Node *var);

// The element whose index text is `text` (`len` bytes), or none.  Creates
// nothing.
Element *array_element(Node *array, const char *text, uint32_t len);

// The element a scan of `array` would deliver first, or none.
Element *array_first(Node *array);

// A new string value (MALLOC; the caller releases it) holding the index of
// the element whose value slot is `slot` (a slot array_lookup returned).
[[nodiscard]] Node *array_slot_index(Node **slot);

// Unlinks and frees the element `e` of `array` (its value released); the
// array is empty again after its last element.
void array_remove(Node *array, Element *e);

// Removes every element and the bucket table; the array stays an array.
void array_clear(Node *array);

// Moves the array to the next table size, or sets ARRAYMAXED at the largest.
void grow_table(Node *array);

// ===========================================================================
// split's pieces
// ===========================================================================
// split(s, a) calls array_split_begin(a) where it empties `a` (a
// Node_var_array), array_split_pieces with the pieces 1 .. count in order
// (each a string value flagged MAYBE_NUM under the subscript k, replacing
// what the element held), and array_split_end with their number.  The
// elements of the pieces an earlier split stored are reused (the array
// looks empty all the same until the pieces are stored).
struct SplitPiece {
    const char *text;
    size_t len;
};
void array_split_begin(Node *array);
void array_split_pieces(Node *array, const SplitPiece *pieces, long count);
void array_split_end(Node *array, long count);

// ===========================================================================
// The scan behind `for (k in a)`
// ===========================================================================
// One per running loop, owned by the interpreter.  `current_index` is the
// index delivered by the last step, absent when the scan is over: a view of
// the element's text (`index_view`, a string value that no one holds),
// which the caller copies with `dupnode` before running the loop body; the
// next step changes it.  Deleting any element during the scan is safe: a
// deleted element is never delivered and the scan always ends.
struct ArrayScan {
    Node *array;
    uint32_t bucket_index;    // next bucket to examine
    uint32_t deletions_seen;  // the array's deletion count when next_element was taken
    ElementRef next_element;  // next element of the current chain, or 0
    ElementRef delivered;     // the element delivered last (only compared)
    Node *current_index;
    Node index_view;
};

// Starts a scan of `array` and delivers its first index, if any.
void array_scan_start(Node *array, ArrayScan *scan);
// Delivers the next index into `scan->current_index`; false (and
// `current_index` absent) when the scan is over.
bool assoc_next(ArrayScan *scan);

}  // namespace doro
