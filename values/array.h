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
//
// Callers: the interpreter's array operations (interp/arrays: subscripts,
// `in`, `delete`, `for (k in a)`), `split`, and start-up code that fills
// ARGV and ENVIRON.
#pragma once

#include <cstddef>
#include <cstdint>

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
constexpr uint32_t hash_bytes(const char *text, size_t length) {
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i)
        h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i]))) + 65599u * h;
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
// Subscripts and elements
// ===========================================================================
// The value slot of the element `index_value` of `array` (a Node_var_array,
// or a Node_var, which becomes an empty array), creating the element with
// `null_value` when absent.  Converts `index_value` to string form and
// releases it when TEMP.  Fatal for an array marked SCALAR.
Node **array_lookup(Node *array, Node *index_value);

// The element of `array` whose index equals the text of `index_value`
// (already in string form), searched in `bucket`; none when absent.
// Creates nothing.
Node *array_find(Node *array, Node *index_value, uint32_t bucket);

// Makes the variable `var` (a Node_var) an empty array; its value is
// released.
void var_to_array(Node *var);

// The element whose index text equals that of `index` (in string form),
// or none.  Creates nothing.
Node *array_element(Node *array, const Node *index);

// Unlinks and frees the element `e` of `array` (its index and value
// released); the array is empty again after its last element.
void array_remove(Node *array, Node *e);

// Removes every element and the bucket table; the array stays an array.
void array_clear(Node *array);

// Moves the array to the next table size, or sets ARRAYMAXED at the largest.
void grow_table(Node *array);

// ===========================================================================
// The scan behind `for (k in a)`
// ===========================================================================
// One per running loop, owned by the interpreter.  `current_index` is the
// index delivered by the last step (the element's own index node: copy it
// with `dupnode` before running the loop body), absent when the scan is
// over.  Deleting any element during the scan is safe: a deleted element is
// never delivered and the scan always ends.
struct ArrayScan {
    Node *array;
    uint32_t bucket_index;  // next bucket to examine
    uint32_t deletions_seen;  // the array's deletion count when next_element was taken
    Node *next_element;     // next element of the current chain, or none
    Node *current_index;
};

// Starts a scan of `array` and delivers its first index, if any.
void array_scan_start(Node *array, ArrayScan *scan);
// Delivers the next index into `scan->current_index`; false (and
// `current_index` absent) when the scan is over.
bool assoc_next(ArrayScan *scan);

}  // namespace doro
