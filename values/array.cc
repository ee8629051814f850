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
// element of a short index costs 32 bytes instead of 150.  The price: the
// index is not a value node, so the scan hands out a view of the text that
// its caller copies, and sub's element targets ask for a copy.
//
// Second, lookups do not walk chains.  At the largest table a chain holds
// table_size / 65497 elements (about 15 at a million elements, each a cache
// miss), so beside the chains every array keeps a side index: an
// open-addressing table of its elements, a machine word a slot (the
// element's address, with the low four bits of the index's hash in the
// bits its 16-byte alignment leaves free), probed linearly from a home
// slot taken from the top bits of the hash times a 64-bit odd constant.  A
// miss reads only slots; a hit reads the slot and the element, whose text
// is right behind its header.  The tag bits spare all but one in sixteen
// of the element reads for slots of other indices.  The chains still decide
// the scan order and the growth points; the side index only answers "which
// element has this text".  It can, because an element's index text never
// changes.
//
// Third, elements come from a pool of 64 KiB blocks, with a free list for
// each size (16-byte steps up to 256 bytes; longer indices are allocated
// one by one): malloc would add 8 bytes of header and round a 30-byte
// element up to 48, and filling an array that `split` or `delete` just
// emptied takes records from the free lists.  (The sanitizer build
// allocates every element on its own, so a use after deletion is caught.)
//
// Fourth, the hash is computed once per lookup and not stored: moving an
// element (growth of the table or of the side index) and deleting one
// compute it again from the text, which is in the same cache line as the
// header.  Chains are singly linked; deletion walks the chain from its
// bucket to find the predecessor (at most ten elements on average until the
// table is at its largest size).
//
// Fifth, a scan survives deletions without any registry of running scans:
// the array counts its deletions (in the third word of the array view), the
// scan remembers the count when it takes the next element, and when the
// count has moved on the scan trusts that element only after finding it by
// address in the chain it came from (failing that, it goes on after the
// element it delivered last).  A deleted element is thus never touched
// again, and deleting the element just delivered costs one walk of its
// chain.
#include "values/array.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

// ===========================================================================
// The element pool
// ===========================================================================

// Element records are multiples of this many bytes.
constexpr size_t ELEMENT_GRAIN = 16;
// Records up to this size come from the pool.
constexpr size_t ELEMENT_POOLED_MAX = 256;
// Pool blocks are this big: a few thousand short elements, and a hundredth
// of the memory of an array that needs many of them.
constexpr size_t ELEMENT_BLOCK = 64 * 1024;
// The low bits of an element's address that are always zero: the side
// index keeps a part of the hash there.  Pool records are 16-byte aligned
// when blocks are; malloc guarantees max_align_t's alignment.
constexpr uintptr_t TAG_MASK = (alignof(std::max_align_t) < ELEMENT_GRAIN ? alignof(std::max_align_t) : ELEMENT_GRAIN) - 1;

#ifndef DORO_SANITIZE
static Element *free_elements[ELEMENT_POOLED_MAX / ELEMENT_GRAIN + 1];  // by size / ELEMENT_GRAIN
static char *block_next;  // the unused rest of the newest block
static char *block_end;
static void *element_blocks;  // every block, linked through its first word
#endif

// The size of the record of an element whose index has `len` bytes: the
// header, the text, its NUL and a spare byte.
static inline size_t element_bytes(uint32_t len) {
    return (offsetof(Element, elem_text) + size_t{len} + 2 + ELEMENT_GRAIN - 1) & ~(ELEMENT_GRAIN - 1);
}

static Element *element_new(uint32_t len) {
    size_t bytes = element_bytes(len);
#ifndef DORO_SANITIZE
    if (bytes <= ELEMENT_POOLED_MAX) {
        Element **list = &free_elements[bytes / ELEMENT_GRAIN];
        if (Element *e = *list) {
            *list = e->elem_next;
            return e;
        }
        if (static_cast<size_t>(block_end - block_next) < bytes) {
            // A new block; what is left of the old one (less than 256
            // bytes) stays unused.
            char *block = static_cast<char *>(checked_malloc(ELEMENT_BLOCK, "array_lookup", "element"));
            *reinterpret_cast<void **>(block) = element_blocks;
            element_blocks = block;
            block_next = block + ELEMENT_GRAIN;
            block_end = block + ELEMENT_BLOCK;
        }
        auto *e = reinterpret_cast<Element *>(block_next);
        block_next += bytes;
        return e;
    }
#endif
    return static_cast<Element *>(checked_malloc(bytes, "array_lookup", "element"));
}

static void element_free(Element *e) {
#ifndef DORO_SANITIZE
    size_t bytes = element_bytes(e->elem_len);
    if (bytes <= ELEMENT_POOLED_MAX) {
        Element **list = &free_elements[bytes / ELEMENT_GRAIN];
        e->elem_next = *list;
        *list = e;
        return;
    }
#endif
    std::free(e);
}

static inline uint32_t elem_hash(const Element *e) { return hash_bytes(elem_text(e), e->elem_len); }

static inline bool same_text(const Element *e, const char *text, uint32_t len) {
    return e->elem_len == len && std::memcmp(elem_text(e), text, len) == 0;
}

// ===========================================================================
// The side index
// ===========================================================================

// Every element of an array by the full hash of its index text: linear
// probing over a power-of-two number of slots, grown by doubling before it
// is more than 13/16 full.  It exists exactly while the array has a bucket
// table; the array view's fourth word points at it.
struct ArrayIndex {
    uint32_t mask;   // slots - 1
    uint32_t shift;  // 64 - log2(slots)
    uintptr_t *slots;  // element address | (hash & TAG_MASK); 0 for a free slot
};
constexpr uint32_t INDEX_START_SLOTS = 32;  // holds the 13-bucket table's first 26 elements

// The home slot of hash `h`: the top bits of h times 2^64 / golden ratio,
// which spreads hashes that differ in their low bits only (indices that
// differ in their last byte).
static inline uint32_t home_slot(const ArrayIndex *x, uint32_t h) {
    return static_cast<uint32_t>((uint64_t{h} * 0x9E3779B97F4A7C15u) >> x->shift);
}

static inline Element *slot_element(uintptr_t s) { return reinterpret_cast<Element *>(s & ~TAG_MASK); }

static uintptr_t *new_slots(uint32_t count) {
    auto *slots = static_cast<uintptr_t *>(checked_malloc(count * sizeof(uintptr_t), "grow_table", "new"));
    std::memset(slots, 0, count * sizeof(uintptr_t));
    return slots;
}

static void index_init(ArrayIndex *x, uint32_t count) {
    x->mask = count - 1;
    x->shift = 64 - static_cast<uint32_t>(__builtin_ctz(count));
    x->slots = new_slots(count);
}

static void index_put(ArrayIndex *x, uint32_t h, Element *e) {
    uint32_t i = home_slot(x, h);
    while (x->slots[i] != 0) i = (i + 1) & x->mask;
    x->slots[i] = reinterpret_cast<uintptr_t>(e) | (h & TAG_MASK);
}

// Adds `e` (index hashing to `h`) as the `count`th element.
static void index_add(ArrayIndex *x, uint32_t count, uint32_t h, Element *e) {
    if (uint64_t{count} * 16 > (uint64_t{x->mask} + 1) * 13) {
        uint32_t old_size = x->mask + 1;
        uintptr_t *old = x->slots;
        index_init(x, old_size * 2);
        for (uint32_t i = 0; i < old_size; i++) {
            if (old[i] != 0) {
                Element *moved = slot_element(old[i]);
                index_put(x, elem_hash(moved), moved);
            }
        }
        std::free(old);
    }
    index_put(x, h, e);
}

// The element whose index text is `text` (full hash `h`), or none.
static inline Element *index_find(const ArrayIndex *x, const char *text, uint32_t len, uint32_t h) {
    uintptr_t tag = h & TAG_MASK;
    for (uint32_t i = home_slot(x, h);; i = (i + 1) & x->mask) {
        uintptr_t s = x->slots[i];
        if (s == 0) return nullptr;
        if ((s & TAG_MASK) == tag && same_text(slot_element(s), text, len)) return slot_element(s);
    }
}

// Takes `e` (index text hashing to `h`) out; the slots after it that would
// not be found past the hole move back into it.
static void index_remove(ArrayIndex *x, uint32_t h, Element *e) {
    uint32_t i = home_slot(x, h);
    while (slot_element(x->slots[i]) != e) i = (i + 1) & x->mask;
    for (uint32_t j = (i + 1) & x->mask; x->slots[j] != 0; j = (j + 1) & x->mask) {
        uint32_t home = home_slot(x, elem_hash(slot_element(x->slots[j])));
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

static void free_table(Node *array) {
    std::free(array->buckets);
    std::free(array->array_index->slots);
    std::free(array->array_index);
    array->buckets = nullptr;
    array->array_size = 0;
    array->table_size = 0;
    array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
}

// Unlinks and frees the element `e` (index text hashing to `h`); empties
// the array when it was the last one.
static void remove_element(Node *array, Element *e, uint32_t h) {
    CHECK_VIEW(array->type == Node_var_array);
    Element **link = &array->buckets[h % array->array_size];
    while (*link != e) link = &(*link)->elem_next;
    *link = e->elem_next;
    index_remove(array->array_index, h, e);
    release_node(e->elem_value);
    element_free(e);
    array->array_deletions++;
    if (--array->table_size == 0) free_table(array);
}

// ===========================================================================
// Lookup and growth
// ===========================================================================

const char *index_text(Node *v, char *buf, uint32_t *len) {
    if (!(v->flags & STR) || (v->str_fmt != -1 && v->str_fmt != CONVFMT_index)) {
        // What format_val would write for an integral number in range.
        double x = v->num_value;
        if (std::trunc(x) == x && x >= -2147483648.0 && x <= 2147483647.0) {
            char *end = buf + INDEX_DIGITS;
            char *p = integer_digits(static_cast<int32_t>(x), end);
            *len = static_cast<uint32_t>(end - p);
            return p;
        }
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

// The value slot of the element with index `text`, created when absent.
static Node **lookup_text(Node *array, const char *text, uint32_t len) {
    uint32_t h = hash_bytes(text, len);
    if (table_of(array) == nullptr) {
        if (array->type == Node_var) var_to_array(array);
        array->array_size = 0;
        array->table_size = 0;
        array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
        grow_table(array);
    } else if (Element *found = index_find(array->array_index, text, len, h)) {
        return &found->elem_value;
    }

    if (opt_lint && len == 0) warning_message("subscript of array `%s' is null string", array->var_name);
    array->table_size++;
    if (!(array->flags & ARRAYMAXED) && array->table_size / array->array_size > AVG_CHAIN_MAX) grow_table(array);
    Element *e = element_new(len);
    e->elem_len = len;
    char *dst = reinterpret_cast<char *>(e) + offsetof(Element, elem_text);
    std::memcpy(dst, text, len);
    dst[len] = '\0';
    e->elem_value = null_value;
    link_front(&array->buckets[h % array->array_size], e);
    index_add(array->array_index, array->table_size, h, e);
    return &e->elem_value;
}

Node **array_lookup(Node *array, Node *index_value) {
    check_array(array);
    char buf[INDEX_DIGITS];
    uint32_t len;
    const char *text = index_text(index_value, buf, &len);
    check_not_scalar(array);
    Node **slot = lookup_text(array, text, len);
    free_temp(index_value);
    return slot;
}

Node **array_lookup_integer(Node *array, long k) {
    if (k < INT32_MIN || k > INT32_MAX) return array_lookup(array, temp_number(static_cast<double>(k)));
    check_array(array);
    check_not_scalar(array);
    char buf[INDEX_DIGITS];
    char *end = buf + INDEX_DIGITS;
    char *p = integer_digits(static_cast<int32_t>(k), end);
    return lookup_text(array, p, static_cast<uint32_t>(end - p));
}

Element *array_find(Node *array, Node *index_value, uint32_t bucket) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    Element **table = table_of(array);
    if (table == nullptr) return nullptr;
    const char *text = index_value->stptr;
    uint32_t len = index_value->str_len;
    uint32_t h = hash_bytes(text, len);
    if (h % array->array_size != bucket) {  // not where the text lives: walk as asked
        for (Element *e = table[bucket]; e != nullptr; e = e->elem_next) {
            if (same_text(e, text, len)) return e;
        }
        return nullptr;
    }
    return index_find(array->array_index, text, len, h);
}

Element *array_element(Node *array, const char *text, uint32_t len) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    if (table_of(array) == nullptr) return nullptr;
    return index_find(array->array_index, text, len, hash_bytes(text, len));
}

Node *array_slot_index(Node **slot) {
    auto *e = reinterpret_cast<Element *>(reinterpret_cast<char *>(slot) - offsetof(Element, elem_value));
    return make_str_node(elem_text(e), e->elem_len, 0);
}

void array_remove(Node *array, Element *e) { remove_element(array, e, elem_hash(e)); }

void grow_table(Node *array) {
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
    auto **table = static_cast<Element **>(checked_malloc(new_size * sizeof(Element *), "grow_table", "new"));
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
        array->array_index = static_cast<ArrayIndex *>(checked_malloc(sizeof(ArrayIndex), "grow_table", "new"));
        index_init(array->array_index, INDEX_START_SLOTS);
    }
    array->buckets = table;
    array->array_size = new_size;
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

void array_clear(Node *array) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    Element **table = table_of(array);
    if (table != nullptr) {
        for (uint32_t i = 0; i < array->array_size; i++) {
            Element *next;
            for (Element *e = table[i]; e != nullptr; e = next) {
                next = e->elem_next;
                release_node(e->elem_value);
                element_free(e);
            }
        }
        free_table(array);
        array->array_deletions++;
    }
    array->array_size = 0;
    array->table_size = 0;
    array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
}

// ===========================================================================
// The scan
// ===========================================================================

static inline bool deliver(ArrayScan *scan, Element *e) {
    scan->index_view.stptr = const_cast<char *>(elem_text(e));
    scan->index_view.str_len = e->elem_len;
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
