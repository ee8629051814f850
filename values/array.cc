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
// element of an index of up to five bytes costs 24 bytes instead of 144 (two
// nodes and a 32-byte allocation), of up to thirteen 32: the dedup of
// 200,000 short lines peaks at 20 MB instead of 52, a million keys at
// 107 MB instead of 236.  The length is 16 bits (a longer text keeps its
// length in front of the record), which is what makes a five-byte index
// fit 24 bytes: 1.5 MB less for the dedup.  The price: the
// index is not a value node, so the scan hands out a view of the text that
// its caller copies, and sub's element targets ask for a copy.
//
// Second, lookups do not walk chains.  At the largest table a chain holds
// table_size / 65497 elements (about 15 at a million elements, each a cache
// miss), so beside the chains every array keeps a side index: an
// open-addressing table of its elements, a machine word a slot (the
// element's address, with the low three bits of the index's key hash in
// the bits its 8-byte alignment leaves free), probed linearly from a home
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
// address in the chain it came from (failing that, it goes on after the
// element it delivered last).  A deleted element is thus never touched
// again, and deleting the element just delivered costs one walk of its
// chain.
#include "values/array.h"

#include <cstdlib>
#include <cstring>
#include <utility>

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
// The low bits of an element's address that are always zero: the side
// index keeps a part of the hash there.
constexpr uintptr_t TAG_MASK = ELEMENT_GRAIN - 1;
static_assert(alignof(std::max_align_t) >= ELEMENT_GRAIN);
// Room for the length of a long index before its record.
constexpr size_t LONG_PREFIX = sizeof(uint64_t);

#ifndef DORO_SANITIZE
static Element *free_elements[ELEMENT_POOLED_MAX / ELEMENT_GRAIN + 1];  // by size / ELEMENT_GRAIN
static char *block_next;  // the unused rest of the newest block
static char *block_end;
static void *element_blocks;  // every block, linked through its first word
#endif

// The size of the record of an element whose index has `len` bytes: the
// header, the text and its NUL (and the length before it for a long one).
static inline size_t element_bytes(uint32_t len) {
    size_t bytes = (offsetof(Element, elem_text) + size_t{len} + 1 + ELEMENT_GRAIN - 1) & ~(ELEMENT_GRAIN - 1);
    return len < LONG_INDEX ? bytes : bytes + LONG_PREFIX;
}

// A record for an element whose index has `len` bytes, its length set.
static Element *element_new(uint32_t len) {
    size_t bytes = element_bytes(len);
    Element *e;
#ifndef DORO_SANITIZE
    if (bytes <= ELEMENT_POOLED_MAX) {
        Element **list = &free_elements[bytes / ELEMENT_GRAIN];
        if ((e = *list) != nullptr) {
            *list = e->elem_next;
        } else {
            if (static_cast<size_t>(block_end - block_next) < bytes) {
                // A new block; what is left of the old one (less than 256
                // bytes) stays unused.
                char *block = static_cast<char *>(checked_malloc(ELEMENT_BLOCK, "array_lookup", "element"));
                *reinterpret_cast<void **>(block) = element_blocks;
                element_blocks = block;
                block_next = block + sizeof(void *);
                block_end = block + ELEMENT_BLOCK;
            }
            e = reinterpret_cast<Element *>(block_next);
            block_next += bytes;
        }
        e->elem_short_len = static_cast<uint16_t>(len);
        return e;
    }
#endif
    char *record = static_cast<char *>(checked_malloc(bytes, "array_lookup", "element"));
    if (len < LONG_INDEX) {
        e = reinterpret_cast<Element *>(record);
        e->elem_short_len = static_cast<uint16_t>(len);
    } else {
        uint64_t long_len = len;
        std::memcpy(record, &long_len, sizeof long_len);
        e = reinterpret_cast<Element *>(record + LONG_PREFIX);
        e->elem_short_len = LONG_INDEX;
    }
    return e;
}

static void element_free(Element *e) {
    if (e->elem_short_len == LONG_INDEX) {
        std::free(reinterpret_cast<char *>(e) - LONG_PREFIX);
        return;
    }
#ifndef DORO_SANITIZE
    size_t bytes = element_bytes(e->elem_short_len);
    if (bytes <= ELEMENT_POOLED_MAX) {
        Element **list = &free_elements[bytes / ELEMENT_GRAIN];
        e->elem_next = *list;
        *list = e;
        return;
    }
#endif
    std::free(e);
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
struct ArrayIndex {
    uint32_t mask;    // slots - 1
    uint32_t shift;   // 64 - log2(slots)
    uint32_t pieces;  // see below
    uintptr_t *slots;  // element address | (key & TAG_MASK), or 0 for a free slot; right behind the header
};
constexpr uint32_t INDEX_START_SLOTS = 32;  // holds the 13-bucket table's first 26 elements

// `pieces` is m when the elements are "1" .. "m" stored by split in that
// order into a table that held nothing else since it was made, so that the
// chains are those of a new array filled with pieces 1 .. m; otherwise it
// is NOT_PIECES.
constexpr uint32_t NOT_PIECES = UINT32_MAX;

// The home slot of the key hash `k`: its top bits.
static inline uint32_t home_slot(const ArrayIndex *x, uint64_t k) { return static_cast<uint32_t>(k >> x->shift); }

static inline Element *slot_element(uintptr_t s) { return reinterpret_cast<Element *>(s & ~TAG_MASK); }

// An empty side index of `count` slots (a power of two), in one allocation.
static ArrayIndex *index_new(uint32_t count) {
    auto *x = static_cast<ArrayIndex *>(
        checked_malloc(sizeof(ArrayIndex) + count * sizeof(uintptr_t), "grow_table", "new"));
    x->mask = count - 1;
    x->shift = 64 - static_cast<uint32_t>(__builtin_ctz(count));
    x->pieces = NOT_PIECES;
    x->slots = reinterpret_cast<uintptr_t *>(x + 1);
    std::memset(x->slots, 0, count * sizeof(uintptr_t));
    return x;
}

static void index_put(ArrayIndex *x, uint64_t k, Element *e) {
    uint32_t i = home_slot(x, k);
    while (x->slots[i] != 0) i = (i + 1) & x->mask;
    x->slots[i] = reinterpret_cast<uintptr_t>(e) | (k & TAG_MASK);
}

// Adds `e` (key hash `k`), the array's `table_size`th element, to its side
// index.
static void index_add(Node *array, uint64_t k, Element *e) {
    ArrayIndex *x = array->array_index;
    if (uint64_t{array->table_size} * 16 > (uint64_t{x->mask} + 1) * 13) {
        ArrayIndex *old = x;
        x = array->array_index = index_new((old->mask + 1) * 2);
        x->pieces = old->pieces;
        for (uint32_t i = 0; i <= old->mask; i++) {
            if (old->slots[i] != 0) {
                Element *moved = slot_element(old->slots[i]);
                index_put(x, elem_key(moved), moved);
            }
        }
        std::free(old);
    }
    index_put(x, k, e);
}

// The element whose index text is `text` (key hash `k`), or none.
static inline Element *index_find(const ArrayIndex *x, const char *text, uint32_t len, uint64_t k) {
    uintptr_t tag = k & TAG_MASK;
    for (uint32_t i = home_slot(x, k);; i = (i + 1) & x->mask) {
        uintptr_t s = x->slots[i];
        if (s == 0) return nullptr;
        if ((s & TAG_MASK) == tag && same_text(slot_element(s), text, len)) return slot_element(s);
    }
}

// Takes `e` out; the slots after it that would not be found past the hole
// move back into it.
static void index_remove(ArrayIndex *x, Element *e) {
    uint32_t i = home_slot(x, elem_key(e));
    while (slot_element(x->slots[i]) != e) i = (i + 1) & x->mask;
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
static inline Element **table_of(const Node *a) {
    return a->type == Node_var_array ? a->buckets : nullptr;
}

// Puts `e` at the front of the chain `*head`.
static inline void link_front(Element **head, Element *e) {
    e->elem_next = *head;
    *head = e;
}

// The bucket table and side index of the last array emptied while they had
// their first sizes, kept for the next array that gets a table: split
// empties and fills its array on every call (three allocations and frees
// a call saved: split_pieces 5290 -> 4820 instructions a record).
// The sanitizer build frees them, so that a use after emptying is caught.
#ifndef DORO_SANITIZE
static Element **spare_buckets;
static ArrayIndex *spare_index;
#endif

// Frees a bucket table of `size` buckets and its side index `x`, or keeps
// them as the spares.
static void free_table_memory(Element **buckets, uint32_t size, ArrayIndex *x) {
#ifndef DORO_SANITIZE
    if (spare_buckets == nullptr && size == ARRAY_TABLE_SIZES[0]) {
        spare_buckets = buckets;
    } else {
        std::free(buckets);
    }
    if (spare_index == nullptr && x->mask + 1 == INDEX_START_SLOTS) {
        spare_index = x;
    } else {
        std::free(x);
    }
#else
    (void)size;
    std::free(buckets);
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

void array_remove(Node *array, Element *e) {
    CHECK_VIEW(array->type == Node_var_array);
    Element **link = &array->buckets[elem_hash(e) % array->array_size];
    while (*link != e) link = &(*link)->elem_next;
    *link = e->elem_next;
    index_remove(array->array_index, e);
    array->array_index->pieces = NOT_PIECES;
    release_node(e->elem_value);
    element_free(e);
    array->array_deletions++;
    if (--array->table_size == 0) free_table(array);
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
        if (x >= -2147483648.0 && x <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(x)) == x)
            return digits_of(static_cast<int32_t>(x), buf, len);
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
    array->table_size++;
    if (!(array->flags & ARRAYMAXED) && array->table_size / array->array_size > AVG_CHAIN_MAX) grow_buckets(array);
    uint32_t &pieces = array->array_index->pieces;
    pieces = piece != 0 && pieces == piece - 1 ? piece : NOT_PIECES;
    Element *e = element_new(len);
    char *dst = reinterpret_cast<char *>(e) + offsetof(Element, elem_text);
    std::memcpy(dst, text, len);
    dst[len] = '\0';
    e->elem_value = null_value;
    link_front(&array->buckets[hash_bytes(text, len) % array->array_size], e);
    index_add(array, k, e);
    return &e->elem_value;
}

// The value slot of the element with index `text`, created when absent.
static Node **lookup_text(Node *array, const char *text, uint32_t len) {
    uint64_t k = key_hash(text, len);
    if (table_of(array) != nullptr) {
        if (Element *found = index_find(array->array_index, text, len, k)) return &found->elem_value;
    }
    return insert_element(array, text, len, k);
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
    Element **table = table_of(array);
    if (table == nullptr) return nullptr;
    const char *text = index_value->stptr;
    uint32_t len = index_value->str_len;
    if (hash_bytes(text, len) % array->array_size != bucket) {  // not where the text lives: walk as asked
        for (Element *e = table[bucket]; e != nullptr; e = e->elem_next) {
            if (same_text(e, text, len)) return e;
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
    Element **table = nullptr;
#ifndef DORO_SANITIZE
    if (new_size == ARRAY_TABLE_SIZES[0]) std::swap(table, spare_buckets);
#endif
    if (table == nullptr)
        table = static_cast<Element **>(checked_malloc(new_size * sizeof(Element *), "grow_table", "new"));
    std::memset(table, 0, new_size * sizeof(Element *));
    if (Element **old = array->buckets) {
        // Old buckets in order, each chain front to back, each element to
        // the front of its new bucket.
        for (uint32_t i = 0; i < array->array_size; i++) {
            Element *next;
            for (Element *e = old[i]; e != nullptr; e = next) {
                next = e->elem_next;
                link_front(&table[elem_hash(e) % new_size], e);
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
            std::memset(x->slots, 0, INDEX_START_SLOTS * sizeof(uintptr_t));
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
    grow_buckets(array);
    if (had_table) array->array_index->pieces = NOT_PIECES;  // the chains are no new array's now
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
static void release_chains(Element **table, uint32_t size) {
    for (uint32_t i = 0; i < size; i++) {
        Element *next;
        for (Element *e = table[i]; e != nullptr; e = next) {
            next = e->elem_next;
            release_node(e->elem_value);
            element_free(e);
        }
    }
}

void array_clear(Node *array) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    Element **table = table_of(array);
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
    Element **buckets;    // its old table while it is taken out, or none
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

void array_split_piece(Node *array, long k, const char *text, size_t len) {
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
    Node **slot;
    if (k >= 1 && k <= INT32_MAX) {
        char buf[INDEX_DIGITS];
        uint32_t digits_len;
        const char *digits = digits_of(static_cast<int32_t>(k), buf, &digits_len);
        uint64_t key = key_hash(digits, digits_len);
        Element *e = table_of(array) != nullptr ? index_find(array->array_index, digits, digits_len, key) : nullptr;
        slot = e != nullptr ? &e->elem_value : insert_element(array, digits, digits_len, key, static_cast<uint32_t>(k));
    } else {
        slot = array_lookup(array, temp_number(static_cast<double>(k)));
    }
    Node *v = *slot;
    if (v->type == Node_val && (v->flags & (MALLOC | TEMP | PERM | FIELD | STR)) == (MALLOC | STR) &&
        v->str_refs == 1 && len <= v->str_len) {
        // The old piece's node is the element's alone, and its text has room.
        std::memcpy(v->stptr, text, len);
        v->stptr[len] = '\0';
        v->str_len = static_cast<uint32_t>(len);
        v->flags = MALLOC | STRING | STR | SCALAR | MAYBE_NUM;
        v->str_fmt = -1;
        v->num_value = 0;
        return;
    }
    release_node(v);
    v = make_str_node(text, len, 0);
    v->flags |= MAYBE_NUM;
    *slot = v;
}

void array_split_end(Node *array, long count) {
    if (split_fill.array != array) return;  // a split in the separator took over: all is stored anew
    split_fill.array = nullptr;
    if (split_fill.buckets != nullptr) {  // no piece stored
        discard_taken_table();
        return;
    }
    for (long k = count + 1; k <= static_cast<long>(split_fill.old_pieces); k++) {
        char buf[INDEX_DIGITS];
        uint32_t digits_len;
        const char *digits = digits_of(static_cast<int32_t>(k), buf, &digits_len);
        if (Element *e = array_element(array, digits, digits_len)) array_remove(array, e);
    }
    if (split_fill.old_pieces > count && table_of(array) != nullptr)
        array->array_index->pieces = static_cast<uint32_t>(count);  // the deletions undid nothing else
    split_fill.old_pieces = 0;
}

// ===========================================================================
// The scan
// ===========================================================================

static inline bool deliver(ArrayScan *scan, Element *e) {
    scan->index_view.stptr = const_cast<char *>(elem_text(e));
    scan->index_view.str_len = elem_len(e);
    scan->current_index = &scan->index_view;
    scan->delivered = e;
    scan->next_element = e->elem_next;
    scan->deletions_seen = scan->array->array_deletions;
    return true;
}

// Elements were deleted since the scan took `next_element` from the chain
// `bucket_index - 1`: the next element to deliver, looked up by address
// without touching anything that may have been freed.  That is the element
// taken, if it is still in the chain; else the successor of the element
// delivered last, if that one is; else none (the rest of the chain is
// skipped).
static Element *surviving_next(const ArrayScan *scan, Element **table) {
    uint32_t b = scan->bucket_index - 1;
    if (b >= scan->array->array_size) return nullptr;
    Element *delivered = nullptr;
    for (Element *p = table[b]; p != nullptr; p = p->elem_next) {
        if (p == scan->next_element) return p;
        if (p == scan->delivered) delivered = p;
    }
    return delivered != nullptr ? delivered->elem_next : nullptr;
}

void array_scan_start(Node *array, ArrayScan *scan) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    scan->array = array;
    scan->bucket_index = 0;
    scan->deletions_seen = 0;
    scan->next_element = nullptr;
    scan->delivered = nullptr;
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
    Element **table = table_of(array);
    if (table == nullptr || scan->bucket_index > array->array_size) {
        scan->current_index = nullptr;
        return false;
    }
    if (Element *e = scan->next_element) {
        if (scan->deletions_seen != array->array_deletions) e = surviving_next(scan, table);
        if (e != nullptr) return deliver(scan, e);
    }
    while (scan->bucket_index < array->array_size) {
        Element *e = table[scan->bucket_index++];
        if (e != nullptr) return deliver(scan, e);
    }
    scan->current_index = nullptr;
    scan->next_element = nullptr;
    return false;
}

}  // namespace doro
