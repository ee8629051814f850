// Associative arrays.
//
// An array is a chained hash table.  Its bucket table grows through seven
// prime sizes (13 ... 65497) when the average chain would pass AVG_CHAIN_MAX;
// new elements go to the front of their chain.  The bucket of an index is
// its text's hash modulo the table size, so the hash, the sizes, the growth
// points and the chain order together decide the order in which
// `for (k in a)` visits elements.  Everything below keeps that order exact.
//
// Performance decisions:
//
// First, an element is one record: chain link, value slot, length and the
// index text itself (`Element`), where it used to be three pool nodes (the
// element, its index value and that value's separately allocated text).
// A lookup that finds its element reads one record, not three, and an
// element of an index of up to nine bytes costs 24 bytes instead of 144
// (two nodes and a 32-byte allocation), of up to seventeen 32.  The header
// is 14 bytes: the value slot, a 32-bit reference to the next element of
// the chain (see the third point) and a 16-bit length (a longer text keeps
// its length in front of the record).  The price: the index is not a value
// node, so the scan hands out a view of the text that its caller copies,
// and sub's element targets ask for a copy.
//
// Second, lookups do not walk chains.  At the largest table a chain holds
// table_size / 65497 elements (about 15 at a million elements, each a cache
// miss), so beside the chains every array keeps a side index: an
// open-addressing table of its elements, 32 bits a slot (the element's
// reference and three bits of the index's key hash), probed linearly from a home
// slot taken from the top bits of the key hash, and at most 13/16 full.  A
// miss reads only slots; a hit reads the slot and the element, whose text
// is right behind its header.  The tag bits spare all but one in eight
// of the element reads for slots of other indices.  The chains still decide
// the scan order and the growth points; the side index only answers "which
// element has this text".  It can, because an element's index text never
// changes.
//
// Third, elements come from a pool of 64 KiB blocks, with a free list for
// each size (8-byte steps up to 256 bytes; longer indices are allocated
// one by one): malloc would add 8 bytes of header and round a 24-byte
// element up to 32, and filling an array that `split` or `delete` just
// emptied takes records from the free lists.  (The sanitizer build
// allocates every element on its own, so a use after deletion is caught.)
// Chains, bucket heads and side-index slots name an element by a 32-bit
// reference, its block's number and its place there (or the number of a
// record allocated on its own), instead of a 64-bit address: a million
// keys of eight bytes peak at 93 MB instead of 110 (24-byte elements, and
// a side index of 8 MB instead of 16), the dedup at 19.3 MB instead of
// 20.4.  Following a reference costs a load from the block list, which
// stays in the cache (a few kilobytes for a million elements).
//
// Fourth, a lookup computes one hash, and a cheap one: the side index has a
// hash of its own (`key_hash`, a few loads and multiplies), and the bucket
// hash, a multiply and an add a byte, is computed only to place a new
// element, to move one when the table grows and to delete one.  Neither is
// stored: they are computed again from the text, which is in the same cache
// line as the header.  Chains are singly linked; deletion walks the chain
// from its bucket to find the predecessor (at most ten elements on average
// until the table is at its largest size).
//
// Fifth, split reuses its array: the elements of the pieces the last split
// stored take the new pieces, and the value nodes the new texts where they
// fit (split_pieces: 5290 -> 3750 instructions a record, with the spare
// table below).
//
// Sixth, a scan survives deletions without any registry of running scans:
// the array counts its deletions (in the third word of the array view), the
// scan remembers the count when it takes the next element, and when the
// count has moved on the scan trusts that element only after finding it by
// reference in the chain it came from (failing that, it goes on after the
// element it delivered last).  A deleted element is thus never touched
// again, and deleting the element just delivered costs one walk of its
// chain.
#include "values/array.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

// ===========================================================================
// The element pool
// ===========================================================================

// Element records are multiples of this many bytes.
constexpr size_t ELEMENT_GRAIN = 8;
// Records up to this size come from the pool.
constexpr size_t ELEMENT_POOLED_MAX = 256;
// Pool blocks are this big: a few thousand short elements, and a hundredth
// of the memory of an array that needs many of them.
constexpr size_t ELEMENT_BLOCK = 64 * 1024;
// Before a record allocated on its own: its number in `own_records` and,
// for a long index, the length of its text.
constexpr size_t OWN_PREFIX = 8;

// A reference is a pool record's block number and its offset there in
// grains, or OWN_REF and the number of a record allocated on its own.
// References stay below 2^29, leaving the side index three bits a slot for
// a part of the hash; 0 is none (no record starts a block).
constexpr uint32_t UNIT_BITS = 13;
static_assert(ELEMENT_BLOCK / ELEMENT_GRAIN == 1u << UNIT_BITS);
constexpr ElementRef OWN_REF = 1u << 28;
constexpr uint32_t MAX_BLOCKS = OWN_REF >> UNIT_BITS;  // 2 GiB of pool records; then records of their own
constexpr uint32_t TAG_BITS = 3;
constexpr uint32_t TAG_MASK = (1u << TAG_BITS) - 1;

static char **element_blocks;  // by block number
// Records of their own by number (from 1), or a free number's successor in
// the free list (`own_free`, 0 ending it).
static uintptr_t *own_records;
static size_t own_count = 1;
static size_t own_capacity;
static uintptr_t own_free;

#ifndef DORO_SANITIZE
static size_t element_block_count;
static size_t element_block_capacity;
static ElementRef free_elements[ELEMENT_POOLED_MAX / ELEMENT_GRAIN + 1];  // by size / ELEMENT_GRAIN
static uint32_t block_used = ELEMENT_BLOCK;  // bytes of the newest block handed out
#endif

// The element a reference names.
static inline Element *element_at(ElementRef r) {
    if (r & OWN_REF) return reinterpret_cast<Element *>(own_records[r & ~OWN_REF]);
    return reinterpret_cast<Element *>(element_blocks[r >> UNIT_BITS] + size_t{r & ((1u << UNIT_BITS) - 1)} * ELEMENT_GRAIN);
}

// The size of the record of an element whose index has `len` bytes: the
// header, the text and its NUL.
static inline size_t element_bytes(uint32_t len) {
    return (offsetof(Element, elem_text) + size_t{len} + 1 + ELEMENT_GRAIN - 1) & ~(ELEMENT_GRAIN - 1);
}

// A record of its own for an element whose index has `len` bytes.
static ElementRef own_record(uint32_t len) {
    char *record = static_cast<char *>(checked_malloc(OWN_PREFIX + element_bytes(len), "array_lookup", "element"));
    uint32_t number;
    if (own_free != 0) {
        number = static_cast<uint32_t>(own_free);
        own_free = own_records[number];
    } else {
        if (own_count >= OWN_REF) memory_fatal("array_lookup", "element");
        own_records = grow_array(own_records, &own_capacity, own_count + 1, 64, "array_lookup", "element");
        number = static_cast<uint32_t>(own_count++);
    }
    uint32_t prefix[2] = {number, len};
    std::memcpy(record, prefix, sizeof prefix);
    own_records[number] = reinterpret_cast<uintptr_t>(record + OWN_PREFIX);
    return OWN_REF | number;
}

// A record for an element whose index has `len` bytes, its length set.
static ElementRef element_new(uint32_t len) {
    ElementRef r = 0;
#ifndef DORO_SANITIZE
    size_t bytes = element_bytes(len);
    if (bytes <= ELEMENT_POOLED_MAX) {
        ElementRef *list = &free_elements[bytes / ELEMENT_GRAIN];
        if ((r = *list) != 0) {
            *list = element_at(r)->elem_next;
        } else {
            if (ELEMENT_BLOCK - block_used < bytes && element_block_count < MAX_BLOCKS) {
                // A new block; what is left of the old one (less than 256
                // bytes) stays unused.  Its first grain stays unused too.
                element_blocks = grow_array(element_blocks, &element_block_capacity, element_block_count + 1, 64,
                                            "array_lookup", "element");
                element_blocks[element_block_count++] =
                    static_cast<char *>(checked_malloc(ELEMENT_BLOCK, "array_lookup", "element"));
                block_used = ELEMENT_GRAIN;
            }
            if (ELEMENT_BLOCK - block_used >= bytes) {
                r = static_cast<ElementRef>((element_block_count - 1) << UNIT_BITS | block_used / ELEMENT_GRAIN);
                block_used += static_cast<uint32_t>(bytes);
            }
        }
    }
#endif
    if (r == 0) r = own_record(len);
    element_at(r)->elem_short_len = len < LONG_INDEX ? static_cast<uint16_t>(len) : LONG_INDEX;
    return r;
}

static void element_free(ElementRef r) {
    Element *e = element_at(r);
    if (r & OWN_REF) {
        uint32_t number = r & ~OWN_REF;
        own_records[number] = own_free;
        own_free = number;
        std::free(reinterpret_cast<char *>(e) - OWN_PREFIX);
        return;
    }
#ifndef DORO_SANITIZE
    ElementRef *list = &free_elements[element_bytes(e->elem_short_len) / ELEMENT_GRAIN];
    e->elem_next = *list;
    *list = r;
#endif
}

// The bucket hash of an element's index.
static inline uint32_t elem_hash(const Element *e) { return hash_bytes(elem_text(e), elem_len(e)); }

static inline uint32_t load4(const char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
static inline uint64_t load8(const char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The side index's hash of a text.  The bucket hash costs a multiply and an
// add a byte, each waiting for the last (about 30 instructions for the
// five-byte lines of the dedup benchmark); this one reads a text of up to
// 16 bytes as two words that may overlap (exactly, up to 8 bytes), longer
// ones a word at a time, and mixes the words so that its top bits (the
// home slot) and its low bits (the tag) depend on every byte.
static uint64_t long_key_hash(const char *p, uint32_t n) {
    uint64_t h = n;
    for (uint32_t i = 0; i + 8 < n; i += 8) {
        h = (h ^ load8(p + i)) * 0x9E3779B97F4A7C15u;
        h ^= h >> 29;
    }
    return h ^ load8(p + n - 8);
}

static inline uint64_t key_hash(const char *p, uint32_t n) {
    uint64_t x;
    if (n > 16)
        x = long_key_hash(p, n);
    else if (n >= 8)
        x = load8(p) * 0x9E3779B97F4A7C15u ^ load8(p + n - 8);
    else if (n >= 4)
        x = load4(p) | uint64_t{load4(p + n - 4)} << 32;
    else if (n > 0)
        x = uint64_t{static_cast<unsigned char>(p[0])} << 16 | uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
            static_cast<unsigned char>(p[n - 1]);
    else
        x = 0;
    // The finishing steps of splitmix64, after the length.
    x ^= uint64_t{n} * 0xD6E8FEB86659FD93u;
    x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9u;
    x = (x ^ x >> 27) * 0x94D049BB133111EBu;
    return x ^ x >> 31;
}

static inline uint64_t elem_key(const Element *e) { return key_hash(elem_text(e), elem_len(e)); }

// Whether the `n` bytes at `a` and `b` are equal.  Short texts, the common
// subscripts, are compared by a few loads that may overlap, without a call
// of memcmp, whose set-up costs more than the comparison (22 instructions a
// call in the dedup of short lines, these loads fewer than half).
static inline bool same_bytes(const char *a, const char *b, uint32_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    if (n == 0) return true;
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

static inline bool same_text(const Element *e, const char *text, uint32_t len) {
    if (len >= LONG_INDEX) return e->elem_short_len == LONG_INDEX && elem_len(e) == len && std::memcmp(elem_text(e), text, len) == 0;
    return e->elem_short_len == len && same_bytes(elem_text(e), text, len);
}

// ===========================================================================
// The side index
// ===========================================================================

// Every element of an array by the key hash of its index text: linear
// probing over a power-of-two number of slots, grown by doubling before it
// is more than 13/16 full.  It exists exactly while the array has a bucket
// table; the array view's fourth word points at it.
struct PieceEntry {
    Element *element;
    ElementRef ref;
};
struct ArrayIndex {
    uint32_t mask;    // slots - 1
    uint32_t shift;   // 64 - log2(slots)
    uint32_t pieces;  // see below
    uint32_t *slots;  // element reference << TAG_BITS | (key & TAG_MASK), or 0 for a free slot; right behind the header
    PieceEntry *piece_list;  // while `pieces` is m: the elements "1" .. "m" in order, then the kept ones
    size_t piece_capacity;
    uint32_t kept;  // piece_list[pieces .. kept - 1]: pieces taken out of the table but kept; 0 or above pieces
};
constexpr uint32_t INDEX_START_SLOTS = 32;  // holds the 13-bucket table's first 26 elements

// `pieces` is m when the elements are "1" .. "m" stored by split in that
// order into a table that held nothing else since it was made, so that the
// chains are those of a new array filled with pieces 1 .. m; otherwise it
// is NOT_PIECES.  While it is m, `piece_list` holds those elements by
// number (their addresses: records never move), so that split and
// subscripts 1 .. m reach them without a hash or the digits of the number
// (split_regexp: 9680 -> 6430 instructions a record).  When a split stores
// fewer pieces than the last, the pieces past its count leave the chains
// and the side index but keep their records and value nodes, listed after
// the m pieces up to `kept`: a later split with more pieces links them in
// again where it would have made new ones (records of varying piece counts
// otherwise free and make elements, values and texts every time).  They
// are freed when the array stops holding pieces or loses its table.
constexpr uint32_t NOT_PIECES = UINT32_MAX;

// The home slot of the key hash `k`: its top bits.
static inline uint32_t home_slot(const ArrayIndex *x, uint64_t k) { return static_cast<uint32_t>(k >> x->shift); }

static inline ElementRef slot_ref(uint32_t s) { return s >> TAG_BITS; }
static inline Element *slot_element(uint32_t s) { return element_at(slot_ref(s)); }

// An empty side index of `count` slots (a power of two), in one allocation.
static ArrayIndex *index_new(uint32_t count) {
    auto *x = static_cast<ArrayIndex *>(
        checked_malloc(sizeof(ArrayIndex) + count * sizeof(uint32_t), "grow_table", "new"));
    x->mask = count - 1;
    x->shift = 64 - static_cast<uint32_t>(__builtin_ctz(count));
    x->pieces = NOT_PIECES;
    x->slots = reinterpret_cast<uint32_t *>(x + 1);
    x->piece_list = nullptr;
    x->piece_capacity = 0;
    x->kept = 0;
    std::memset(x->slots, 0, count * sizeof(uint32_t));
    return x;
}

static void index_put(ArrayIndex *x, uint64_t k, ElementRef r) {
    uint32_t i = home_slot(x, k);
    while (x->slots[i] != 0) i = (i + 1) & x->mask;
    x->slots[i] = r << TAG_BITS | static_cast<uint32_t>(k & TAG_MASK);
}

// Adds `e` (key hash `k`), the array's `table_size`th element, to its side
// index.
static void index_add(Node *array, uint64_t k, ElementRef r) {
    ArrayIndex *x = array->array_index;
    if (uint64_t{array->table_size} * 16 > (uint64_t{x->mask} + 1) * 13) {
        ArrayIndex *old = x;
        x = array->array_index = index_new((old->mask + 1) * 2);
        x->pieces = old->pieces;
        x->piece_list = old->piece_list;
        x->piece_capacity = old->piece_capacity;
        x->kept = old->kept;
        for (uint32_t i = 0; i <= old->mask; i++) {
            if (old->slots[i] != 0) index_put(x, elem_key(slot_element(old->slots[i])), slot_ref(old->slots[i]));
        }
        std::free(old);
    }
    index_put(x, k, r);
}

// The element whose index text is `text` (key hash `k`), or none.
static inline Element *index_find(const ArrayIndex *x, const char *text, uint32_t len, uint64_t k) {
    uint32_t tag = static_cast<uint32_t>(k & TAG_MASK);
    for (uint32_t i = home_slot(x, k);; i = (i + 1) & x->mask) {
        uint32_t s = x->slots[i];
        if (s == 0) return nullptr;
        if ((s & TAG_MASK) == tag) {
            Element *e = slot_element(s);
            if (same_text(e, text, len)) return e;
        }
    }
}

// Takes `e` out; the slots after it that would not be found past the hole
// move back into it.
static void index_remove(ArrayIndex *x, ElementRef r) {
    uint32_t i = home_slot(x, elem_key(element_at(r)));
    while (slot_ref(x->slots[i]) != r) i = (i + 1) & x->mask;
    for (uint32_t j = (i + 1) & x->mask; x->slots[j] != 0; j = (j + 1) & x->mask) {
        uint32_t home = home_slot(x, elem_key(slot_element(x->slots[j])));
        // Move slot j into the hole at i unless its home lies in (i, j].
        if (((j - home) & x->mask) >= ((j - i) & x->mask)) {
            x->slots[i] = x->slots[j];
            i = j;
        }
    }
    x->slots[i] = 0;
}

// ===========================================================================
// Chains
// ===========================================================================

// The bucket table, or none; a plain variable has none.
static inline ElementRef *table_of(const Node *a) {
    return a->type == Node_var_array ? a->buckets : nullptr;
}

// Puts `e` at the front of the chain `*head`.
static inline void link_front(ElementRef *head, ElementRef r, Element *e) {
    e->elem_next = *head;
    *head = r;
}

// Frees the pieces kept out of the table (their values released); the
// array's `pieces` must still be their count.
static void free_kept_pieces(ArrayIndex *x) {
    if (x->pieces != NOT_PIECES) {
        for (uint32_t i = x->pieces; i < x->kept; i++) {
            release_node(x->piece_list[i].element->elem_value);
            element_free(x->piece_list[i].ref);
        }
    }
    x->kept = 0;
}

// The array no longer holds just split's pieces.
static void drop_pieces(ArrayIndex *x) {
    free_kept_pieces(x);
    x->pieces = NOT_PIECES;
}

// The bucket table and side index of the last array emptied while they had
// their first sizes, kept for the next array that gets a table: split
// empties and fills its array on every call (three allocations and frees
// a call saved: split_pieces 5290 -> 4820 instructions a record).
// The sanitizer build frees them, so that a use after emptying is caught.
#ifndef DORO_SANITIZE
static ElementRef *spare_buckets;
static ArrayIndex *spare_index;
#endif

// Frees a bucket table of `size` buckets and its side index `x`, or keeps
// them as the spares.
static void free_table_memory(ElementRef *buckets, uint32_t size, ArrayIndex *x) {
    free_kept_pieces(x);
#ifndef DORO_SANITIZE
    if (spare_buckets == nullptr && size == ARRAY_TABLE_SIZES[0]) {
        spare_buckets = buckets;
    } else {
        std::free(buckets);
    }
    if (spare_index == nullptr && x->mask + 1 == INDEX_START_SLOTS) {
        spare_index = x;  // with its piece list
    } else {
        std::free(x->piece_list);
        std::free(x);
    }
#else
    (void)size;
    std::free(buckets);
    std::free(x->piece_list);
    std::free(x);
#endif
}

static void free_table(Node *array) {
    free_table_memory(array->buckets, array->array_size, array->array_index);
    array->buckets = nullptr;
    array->array_size = 0;
    array->table_size = 0;
    array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
}

// Takes `e` out of its chain and the side index (a deletion, for running
// scans) and returns its reference; its record and value stay.
static ElementRef unlink_element(Node *array, Element *e) {
    ElementRef *link = &array->buckets[elem_hash(e) % array->array_size];
    while (element_at(*link) != e) link = &element_at(*link)->elem_next;
    ElementRef r = *link;
    *link = e->elem_next;
    index_remove(array->array_index, r);
    array->table_size--;
    array->array_deletions++;
    return r;
}

void array_remove(Node *array, Element *e) {
    CHECK_VIEW(array->type == Node_var_array);
    ElementRef r = unlink_element(array, e);
    drop_pieces(array->array_index);
    release_node(e->elem_value);
    element_free(r);
    if (array->table_size == 0) free_table(array);
}

// ===========================================================================
// Lookup and growth
// ===========================================================================

// The digits of `k` in `buf` (INDEX_DIGITS bytes); sets `*len`.
static inline const char *digits_of(int32_t k, char *buf, uint32_t *len) {
    if (static_cast<uint32_t>(k) < 10) {  // split's first pieces, the commonest
        buf[0] = static_cast<char>('0' + k);
        *len = 1;
        return buf;
    }
    char *end = buf + INDEX_DIGITS;
    char *p = integer_text(k, end);
    *len = static_cast<uint32_t>(end - p);
    return p;
}

const char *index_text(Node *v, char *buf, uint32_t *len) {
    if (!(v->flags & STR) || (v->str_fmt != -1 && v->str_fmt != CONVFMT_index)) {
        // What format_val would write for an integral number in range.
        double x = v->num_value;
        if (has_integer_text(x)) return digits_of(static_cast<int32_t>(x), buf, len);
        to_string(v);
    }
    *len = v->str_len;
    return v->stptr;
}

// Checks that `array` can hold elements: an internal error for a node that
// is no variable, fatal for one used as a scalar.
static inline void check_array(const Node *array) {
    if (array->type != Node_var_array && array->type != Node_var)
        internal_error();  // symbol->type == Node_var_array || symbol->type == Node_var
}

static inline void check_not_scalar(const Node *array) {
    if (array->flags & SCALAR) fatal_message("attempt to use scalar as array");
}

static void grow_buckets(Node *array);

// Counts one more element in `array` (which has a table), growing the
// table when the average chain would be too long.
static void count_element(Node *array) {
    array->table_size++;
    if (!(array->flags & ARRAYMAXED) && array->table_size / array->array_size > AVG_CHAIN_MAX) grow_buckets(array);
}

// Links the element `e` (reference `r`, key hash `k`) into its chain and
// the side index.
static void link_element(Node *array, ElementRef r, Element *e, uint64_t k) {
    link_front(&array->buckets[elem_hash(e) % array->array_size], r, e);
    index_add(array, k, r);
}

// Adds the element with index `text` (key hash `k`), which `array` does not
// have, and returns its value slot.  `piece` is k when split stores its
// piece k, else 0.
static Node **insert_element(Node *array, const char *text, uint32_t len, uint64_t k, uint32_t piece = 0) {
    if (table_of(array) == nullptr) {
        if (array->type == Node_var) var_to_array(array);
        array->array_size = 0;
        array->table_size = 0;
        array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
        grow_buckets(array);
    }
    if (opt_lint && len == 0) warning_message("subscript of array `%s' is null string", array->var_name);
    count_element(array);
    if (ArrayIndex *x = array->array_index; piece != 0 && x->pieces == piece - 1)
        x->pieces = piece;  // split links its kept pieces in before it makes new ones: none is kept
    else
        drop_pieces(x);
    ElementRef r = element_new(len);
    Element *e = element_at(r);
    char *dst = reinterpret_cast<char *>(e) + offsetof(Element, elem_text);
    std::memcpy(dst, text, len);
    dst[len] = '\0';
    e->elem_value = null_value;
    link_element(array, r, e, k);
    ArrayIndex *x = array->array_index;
    if (piece != 0 && x->pieces == piece) {
        x->piece_list = grow_array(x->piece_list, &x->piece_capacity, piece, 16, "array_lookup", "pieces");
        x->piece_list[piece - 1] = {e, r};
    }
    return &e->elem_value;
}

// The element "k" of an array holding split's pieces, when k is one of them.
static inline Element *piece_element(const Node *array, double k) {
    const ArrayIndex *x = array->array_index;
    if (x->pieces == NOT_PIECES || !(k >= 1 && k <= x->pieces)) return nullptr;
    auto i = static_cast<uint32_t>(k);
    return i == k ? x->piece_list[i - 1].element : nullptr;
}

// The value slot of the element with index `text`, created when absent
// (`piece` as for insert_element).
static Node **lookup_text(Node *array, const char *text, uint32_t len, uint32_t piece = 0) {
    uint64_t k = key_hash(text, len);
    if (table_of(array) != nullptr) {
        if (Element *found = index_find(array->array_index, text, len, k)) return &found->elem_value;
    }
    return insert_element(array, text, len, k, piece);
}

Node **array_lookup(Node *array, Node *index_value) {
    // The common case first: a subscript in string form, an array with
    // elements.
    if (array->type == Node_var_array && array->buckets != nullptr && !(array->flags & SCALAR) &&
        (index_value->flags & STR) && (index_value->str_fmt == -1 || index_value->str_fmt == CONVFMT_index)) {
        const char *text = index_value->stptr;
        uint32_t len = index_value->str_len;
        uint64_t k = key_hash(text, len);
        Element *e = index_find(array->array_index, text, len, k);
        Node **slot = e != nullptr ? &e->elem_value : insert_element(array, text, len, k);
        free_temp(index_value);
        return slot;
    }
    if (array->type == Node_var_array && array->buckets != nullptr && !(index_value->flags & STR)) {
        // A number, such as a loop counter over split's pieces.
        if (Element *e = piece_element(array, index_value->num_value)) {
            free_temp(index_value);
            return &e->elem_value;
        }
    }
    check_array(array);
    char buf[INDEX_DIGITS];
    uint32_t len;
    const char *text = index_text(index_value, buf, &len);
    check_not_scalar(array);
    Node **slot = lookup_text(array, text, len);
    free_temp(index_value);
    return slot;
}

Element *array_find(Node *array, Node *index_value, uint32_t bucket) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    ElementRef *table = table_of(array);
    if (table == nullptr) return nullptr;
    const char *text = index_value->stptr;
    uint32_t len = index_value->str_len;
    if (hash_bytes(text, len) % array->array_size != bucket) {  // not where the text lives: walk as asked
        for (ElementRef r = table[bucket]; r != 0;) {
            Element *e = element_at(r);
            if (same_text(e, text, len)) return e;
            r = e->elem_next;
        }
        return nullptr;
    }
    return index_find(array->array_index, text, len, key_hash(text, len));
}

Element *array_element(Node *array, const char *text, uint32_t len) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    if (table_of(array) == nullptr) return nullptr;
    return index_find(array->array_index, text, len, key_hash(text, len));
}

Element *array_first(Node *array) {
    ElementRef *table = table_of(array);
    if (table == nullptr) return nullptr;
    for (uint32_t i = 0; i < array->array_size; i++) {
        if (table[i] != 0) return element_at(table[i]);
    }
    return nullptr;
}

Node *array_slot_index(Node **slot) {
    auto *e = reinterpret_cast<Element *>(reinterpret_cast<char *>(slot) - offsetof(Element, elem_value));
    return make_str_node(elem_text(e), elem_len(e), 0);
}

// grow_table without its effect on split's reuse of elements: growth as a
// new array filled in the same order grows.
static void grow_buckets(Node *array) {
    CHECK_VIEW(array->type == Node_var_array);
    uint32_t new_size = 0;
    for (uint32_t size : ARRAY_TABLE_SIZES) {
        if (size > array->array_size) {
            new_size = size;
            break;
        }
    }
    if (new_size == 0) {  // already the largest table
        array->flags |= ARRAYMAXED;
        return;
    }
    ElementRef *table = nullptr;
#ifndef DORO_SANITIZE
    if (new_size == ARRAY_TABLE_SIZES[0]) std::swap(table, spare_buckets);
#endif
    if (table == nullptr)
        table = static_cast<ElementRef *>(checked_malloc(new_size * sizeof(ElementRef), "grow_table", "new"));
    std::memset(table, 0, new_size * sizeof(ElementRef));
    if (ElementRef *old = array->buckets) {
        // Old buckets in order, each chain front to back, each element to
        // the front of its new bucket.
        for (uint32_t i = 0; i < array->array_size; i++) {
            ElementRef next;
            for (ElementRef r = old[i]; r != 0; r = next) {
                Element *e = element_at(r);
                next = e->elem_next;
                link_front(&table[elem_hash(e) % new_size], r, e);
            }
        }
        std::free(old);
    } else {
        array->table_size = 0;
        ArrayIndex *x = nullptr;
#ifndef DORO_SANITIZE
        std::swap(x, spare_index);
#endif
        if (x != nullptr)
            std::memset(x->slots, 0, INDEX_START_SLOTS * sizeof(uint32_t));
        else
            x = index_new(INDEX_START_SLOTS);
        x->pieces = 0;
        array->array_index = x;
    }
    array->buckets = table;
    array->array_size = new_size;
}

void grow_table(Node *array) {
    bool had_table = table_of(array) != nullptr;
    if (had_table) drop_pieces(array->array_index);  // the chains will be no new array's
    grow_buckets(array);
}

// ===========================================================================
// Clearing
// ===========================================================================

void var_to_array(Node *var) {
    CHECK_VIEW(var->type == Node_var);
    release_node(var->value);
    var->type = Node_var_array;
    var->buckets = nullptr;
    var->array_size = 0;
    var->table_size = 0;
    var->flags &= static_cast<uint16_t>(~ARRAYMAXED);
}

// Releases every element of the chains of `table` (`size` buckets).
static void release_chains(ElementRef *table, uint32_t size) {
    for (uint32_t i = 0; i < size; i++) {
        ElementRef next;
        for (ElementRef r = table[i]; r != 0; r = next) {
            Element *e = element_at(r);
            next = e->elem_next;
            release_node(e->elem_value);
            element_free(r);
        }
    }
}

void array_clear(Node *array) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    ElementRef *table = table_of(array);
    if (table != nullptr) {
        release_chains(table, array->array_size);
        free_table(array);
        array->array_deletions++;
    }
    array->array_size = 0;
    array->table_size = 0;
    array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
}

// ===========================================================================
// Split's pieces
// ===========================================================================

// split empties its array and stores the pieces "1" .. "n".  When the array
// holds just what an earlier split stored, with the smallest table, the
// table is taken out of the array instead of being freed: the array is
// empty, as it must be while split evaluates its separator, and the first
// piece stored puts the table back if the array is still empty then.  The
// pieces go into the old elements, and into their value nodes' texts where
// they fit; the old pieces past the last new one are deleted at the end.
// The chains are then those of a new array filled with the new pieces, as
// the table has its smallest size or grows from it in the same order.
// (split_pieces: 4820 -> 3750 instructions a record.)
static struct {
    Node *array;          // the array split is filling, or none
    ElementRef *buckets;  // its old table while it is taken out, or none
    ArrayIndex *index;
    uint32_t old_pieces;  // the old table holds "1" .. old_pieces
} split_fill;

static void discard_taken_table() {
    if (split_fill.buckets == nullptr) return;
    release_chains(split_fill.buckets, ARRAY_TABLE_SIZES[0]);
    free_table_memory(split_fill.buckets, ARRAY_TABLE_SIZES[0], split_fill.index);
    split_fill.buckets = nullptr;
    split_fill.old_pieces = 0;
}

void array_split_begin(Node *array) {
    CHECK_VIEW(array->type == Node_var_array);
    discard_taken_table();  // of a split whose separator split again
    split_fill = {array, nullptr, nullptr, 0};
    if (array->buckets != nullptr && array->array_size == ARRAY_TABLE_SIZES[0] &&
        array->array_index->pieces == array->table_size) {
        split_fill.buckets = array->buckets;
        split_fill.index = array->array_index;
        split_fill.old_pieces = array->table_size;
        array->buckets = nullptr;
        array->array_size = 0;
        array->table_size = 0;
        array->array_deletions++;  // for running scans, every element went
        return;
    }
    array_clear(array);
}

// Stores `piece` into the value slot `slot`: into the old piece's node and
// its text when the node is the element's alone (a text keeps a byte spare
// after its NUL), else into a new node.
static inline void store_piece(Node **slot, const SplitPiece &piece) {
    Node *v = *slot;
    size_t len = piece.len;
    if (v->type == Node_val && (v->flags & (MALLOC | TEMP | PERM | FIELD | STR)) == (MALLOC | STR) &&
        v->str_refs == 1) {
        if (len > v->str_len && len + 2 > platform_block_size(v->stptr)) {
            std::free(v->stptr);
            v->stptr = static_cast<char *>(checked_malloc(len + 2, "split", "piece"));
        }
        std::memcpy(v->stptr, piece.text, len);
        v->stptr[len] = '\0';
        v->str_len = static_cast<uint32_t>(len);
        v->flags = MALLOC | STRING | STR | SCALAR | MAYBE_NUM;
        v->str_fmt = -1;
        v->num_value = 0;
        return;
    }
    release_node(v);
    v = make_str_node(piece.text, len, 0);
    v->flags |= MAYBE_NUM;
    *slot = v;
}

void array_split_pieces(Node *array, const SplitPiece *pieces, long count) {
    if (count == 0) return;
    if (split_fill.array == array && split_fill.buckets != nullptr) {
        if (array->buckets == nullptr) {  // still empty: the old table comes back
            array->buckets = split_fill.buckets;
            array->array_index = split_fill.index;
            array->array_size = ARRAY_TABLE_SIZES[0];
            array->table_size = split_fill.old_pieces;
            split_fill.buckets = nullptr;
        } else {
            discard_taken_table();  // the separator stored into the array
        }
    }
    long k = 1;
    ArrayIndex *x = table_of(array) != nullptr ? array->array_index : nullptr;
    if (x != nullptr && x->pieces != NOT_PIECES) {
        // The elements of the old pieces, by number.
        long old = count < static_cast<long>(x->pieces) ? count : static_cast<long>(x->pieces);
        const PieceEntry *list = x->piece_list;
        for (; k <= old; k++) store_piece(&list[k - 1].element->elem_value, pieces[k - 1]);
        // Then the kept ones, linked in again as new pieces would be.
        for (; k <= count && k <= static_cast<long>(x->kept); k++) {
            PieceEntry entry = x->piece_list[k - 1];
            count_element(array);
            link_element(array, entry.ref, entry.element, elem_key(entry.element));
            x = array->array_index;  // the side index may have grown
            x->pieces = static_cast<uint32_t>(k);
            store_piece(&entry.element->elem_value, pieces[k - 1]);
        }
        if (x->pieces >= x->kept) x->kept = 0;
    }
    for (; k <= count; k++) {
        Node **slot;
        if (k <= INT32_MAX) {
            char buf[INDEX_DIGITS];
            uint32_t digits_len;
            const char *digits = digits_of(static_cast<int32_t>(k), buf, &digits_len);
            slot = lookup_text(array, digits, digits_len, static_cast<uint32_t>(k));
        } else {
            slot = array_lookup(array, temp_number(static_cast<double>(k)));
        }
        store_piece(slot, pieces[k - 1]);
    }
}

void array_split_end(Node *array, long count) {
    if (split_fill.array != array) return;  // a split in the separator took over: all is stored anew
    split_fill.array = nullptr;
    if (split_fill.buckets != nullptr) {  // no piece stored
        discard_taken_table();
        return;
    }
    if (split_fill.old_pieces > count && table_of(array) != nullptr) {
        // The old pieces past the new ones leave the table and are kept.
        ArrayIndex *x = array->array_index;
        for (long k = count + 1; k <= static_cast<long>(split_fill.old_pieces); k++)
            unlink_element(array, x->piece_list[k - 1].element);
        if (x->kept < split_fill.old_pieces) x->kept = split_fill.old_pieces;
        x->pieces = static_cast<uint32_t>(count);
    }
    split_fill.old_pieces = 0;
}

// ===========================================================================
// The scan
// ===========================================================================

static inline bool deliver(ArrayScan *scan, ElementRef r) {
    Element *e = element_at(r);
    scan->index_view.stptr = const_cast<char *>(elem_text(e));
    scan->index_view.str_len = elem_len(e);
    scan->current_index = &scan->index_view;
    scan->delivered = r;
    scan->next_element = e->elem_next;
    scan->deletions_seen = scan->array->array_deletions;
    return true;
}

// Elements were deleted since the scan took `next_element` from the chain
// `bucket_index - 1`: the next element to deliver, looked up by reference
// without touching anything that may have been freed.  That is the element
// taken, if it is still in the chain; else the successor of the element
// delivered last, if that one is; else none (the rest of the chain is
// skipped).
static ElementRef surviving_next(const ArrayScan *scan, const ElementRef *table) {
    uint32_t b = scan->bucket_index - 1;
    if (b >= scan->array->array_size) return 0;
    Element *delivered = nullptr;
    for (ElementRef r = table[b]; r != 0;) {
        if (r == scan->next_element) return r;
        Element *e = element_at(r);
        if (r == scan->delivered) delivered = e;
        r = e->elem_next;
    }
    return delivered != nullptr ? delivered->elem_next : 0;
}

void array_scan_start(Node *array, ArrayScan *scan) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    scan->array = array;
    scan->bucket_index = 0;
    scan->deletions_seen = 0;
    scan->next_element = 0;
    scan->delivered = 0;
    scan->current_index = nullptr;
    // A string value that nobody holds: dupnode copies it.
    scan->index_view = Node{};
    scan->index_view.type = Node_val;
    scan->index_view.flags = STRING | STR | SCALAR;
    scan->index_view.str_fmt = -1;
    scan->index_view.str_refs = 1;
    if (table_of(array) != nullptr) assoc_next(scan);
}

bool assoc_next(ArrayScan *scan) {
    Node *array = scan->array;
    if (array == nullptr) fatal_message("null symbol in assoc_next");
    ElementRef *table = table_of(array);
    if (table == nullptr || scan->bucket_index > array->array_size) {
        scan->current_index = nullptr;
        return false;
    }
    if (ElementRef r = scan->next_element) {
        if (scan->deletions_seen != array->array_deletions) r = surviving_next(scan, table);
        if (r != 0) return deliver(scan, r);
    }
    while (scan->bucket_index < array->array_size) {
        ElementRef r = table[scan->bucket_index++];
        if (r != 0) return deliver(scan, r);
    }
    scan->current_index = nullptr;
    scan->next_element = 0;
    return false;
}

}  // namespace doro
