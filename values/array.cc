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
// First, lookups do not walk chains.  At the largest table a chain holds
// table_size / 65497 elements (about 30 at two million elements, each a
// cache miss), so beside the chains every array keeps a side index: an
// open-addressing table of its elements keyed by the full 32-bit hash of
// the index text (probe, compare the hash in the slot, then the text: two
// or three cache misses whatever the size).  The chains still decide the
// scan order and the growth points; the side index only answers "which
// element has this text".  It can, because an element's index is a string
// value made when the element is (a number subscript is converted with the
// CONVFMT in force then) and never changes afterwards.
//
// Second, chains are doubly linked (the element's spare fourth word holds
// its predecessor), so deleting an element found through the side index
// needs no walk either.
//
// Third, a scan survives deletions without any registry of running scans:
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

#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

// ===========================================================================
// Private views
// ===========================================================================

// Element: the previous element of its chain (none for the first).

// Array: number of deletions so far (wraps; only compared for change).

// The bucket table, or none; a plain variable has none.
static inline Node **table_of(const Node *a) {
    return a->type == Node_var_array ? a->buckets : nullptr;
}

static inline bool same_text(const Node *a, const char *text, uint32_t len) {
    // First byte compared first: most mismatches stop there.
    return a->str_len == len && (len == 0 || (a->stptr[0] == text[0] && std::memcmp(a->stptr, text, len) == 0));
}

// ===========================================================================
// The side index
// ===========================================================================

// Every element by the full hash of its index text: open addressing with
// linear probing over a power-of-two number of slots, at most 3/4 full.  It exists exactly while the array has a bucket table;
// the array view's spare fourth word points at it.
struct IndexSlot {
    uint32_t hash;
    Node *elem;  // none: free slot
};
struct ArrayIndex {
    uint32_t mask;   // slots - 1
    uint32_t count;  // elements held
    IndexSlot *slots;
};
constexpr uint32_t INDEX_START_SLOTS = 32;  // holds the 13-bucket table's first 24 elements


// Spreads hashes whose low bits are alike (texts that differ in the last
// byte only) over the slots.
static inline uint32_t first_slot(uint32_t h, uint32_t mask) { return (h * 0x9E3779B1u) >> 7 & mask; }

static IndexSlot *new_slots(uint32_t count) {
    auto *slots = static_cast<IndexSlot *>(checked_malloc(count * sizeof(IndexSlot), "grow_table", "new"));
    std::memset(slots, 0, count * sizeof(IndexSlot));
    return slots;
}

static ArrayIndex *index_create() {
    auto *x = static_cast<ArrayIndex *>(checked_malloc(sizeof(ArrayIndex), "grow_table", "new"));
    x->mask = INDEX_START_SLOTS - 1;
    x->count = 0;
    x->slots = new_slots(INDEX_START_SLOTS);
    return x;
}

static void index_free(ArrayIndex *x) {
    std::free(x->slots);
    std::free(x);
}

static void index_put(ArrayIndex *x, uint32_t h, Node *e) {
    uint32_t i = first_slot(h, x->mask);
    while (x->slots[i].elem != nullptr) i = (i + 1) & x->mask;
    x->slots[i] = {h, e};
}

static void index_add(ArrayIndex *x, uint32_t h, Node *e) {
    if ((x->count + 1) * 4 > (x->mask + 1) * 3) {  // keep it at most 3/4 full
        uint32_t old_size = x->mask + 1;
        IndexSlot *old = x->slots;
        x->slots = new_slots(old_size * 2);
        x->mask = old_size * 2 - 1;
        for (uint32_t i = 0; i < old_size; i++)
            if (old[i].elem != nullptr) index_put(x, old[i].hash, old[i].elem);
        std::free(old);
    }
    index_put(x, h, e);
    x->count++;
}

// The element whose index text is `text` (full hash `h`), or none.
static Node *index_find(const ArrayIndex *x, const char *text, uint32_t len, uint32_t h) {
    for (uint32_t i = first_slot(h, x->mask); x->slots[i].elem != nullptr; i = (i + 1) & x->mask) {
        if (x->slots[i].hash == h && same_text(x->slots[i].elem->elem_index, text, len)) return x->slots[i].elem;
    }
    return nullptr;
}

// Takes `e` (index text hashing to `h`) out; the slots after it that would
// not be found past the hole move back into it.
static void index_remove(ArrayIndex *x, uint32_t h, Node *e) {
    uint32_t i = first_slot(h, x->mask);
    while (x->slots[i].elem != e) i = (i + 1) & x->mask;
    for (uint32_t j = (i + 1) & x->mask; x->slots[j].elem != nullptr; j = (j + 1) & x->mask) {
        uint32_t home = first_slot(x->slots[j].hash, x->mask);
        // Move slot j into the hole at i unless its home lies in (i, j].
        if (((j - home) & x->mask) >= ((j - i) & x->mask)) {
            x->slots[i] = x->slots[j];
            i = j;
        }
    }
    x->slots[i] = {0, nullptr};
    x->count--;
}

// ===========================================================================
// Chains
// ===========================================================================

// The element whose index equals `index` (in string form, full hash `h`),
// or none.  Index texts are unique in an array.
static inline Node *find_element(Node *array, const Node *index, uint32_t h) {
    return index_find(array->array_index, index->stptr, index->str_len, h);
}

// The index of a new element made from the subscript value `v` (in string
// form), which is released when TEMP: a string value whatever `v` was, so
// that `for (k in a)` hands out the subscript's text (a number formatted
// with the CONVFMT in force now, an input text without its numeric look)
// and the text never changes.  A string value is shared, anything else is
// copied or, when TEMP, adopted and made a string.
static Node *make_index(Node *v) {
    constexpr uint16_t numeric = NUM | NUMBER | MAYBE_NUM;
    if (v->flags & TEMP) {
        v->flags = static_cast<uint16_t>((v->flags & ~(TEMP | numeric)) | MALLOC | STRING);
        v->str_fmt = -1;
        return v;
    }
    if ((v->flags & (MALLOC | STR | NUMBER | MAYBE_NUM)) == (MALLOC | STR) && v->str_fmt == -1) return dupnode(v);
    return make_str_node(v->stptr, v->str_len, 0);
}

// Puts `e` at the front of the chain `*head`.
static inline void link_front(Node **head, Node *e) {
    e->elem_next = *head;
    e->elem_prev = nullptr;
    if (*head != nullptr) (*head)->elem_prev = e;
    *head = e;
}

static void free_table(Node *array) {
    std::free(array->buckets);
    index_free(array->array_index);
    array->buckets = nullptr;
    array->array_size = 0;
    array->table_size = 0;
    array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
}

// Unlinks and frees the element `e` (index text hashing to `h`); empties
// the array when it was the last one.
static void remove_element(Node *array, Node *e, uint32_t h) {
    CHECK_VIEW(array->type == Node_var_array && e->type == Node_ahash);
    Node *next = e->elem_next, *prev = e->elem_prev;
    if (prev != nullptr)
        prev->elem_next = next;
    else
        array->buckets[h % array->array_size] = next;
    if (next != nullptr) next->elem_prev = prev;
    index_remove(array->array_index, h, e);
    release_node(e->elem_index);
    release_node(e->elem_value);
    freenode(e);
    array->array_deletions++;
    if (--array->table_size == 0) free_table(array);
}

// ===========================================================================
// Lookup and growth
// ===========================================================================

Node **array_lookup(Node *array, Node *index_value) {
    if (array->type != Node_var_array && array->type != Node_var)
        internal_error();  // symbol->type == Node_var_array || symbol->type == Node_var
    to_string(index_value);
    if (array->flags & SCALAR) fatal_message("attempt to use scalar as array");

    uint32_t h = hash_bytes(index_value->stptr, index_value->str_len);
    if (table_of(array) == nullptr) {
        if (array->type == Node_var) var_to_array(array);
        array->array_size = 0;
        array->table_size = 0;
        array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
        grow_table(array);
    } else if (Node *found = find_element(array, index_value, h)) {
        free_temp(index_value);
        return &found->elem_value;
    }

    if (opt_lint && index_value->str_len == 0)
        warning_message("subscript of array `%s' is null string", array->var_name);
    array->table_size++;
    if (!(array->flags & ARRAYMAXED) && array->table_size / array->array_size > AVG_CHAIN_MAX) grow_table(array);
    Node *e = newnode(Node_ahash);
    e->elem_index = make_index(index_value);
    e->elem_value = null_value;
    link_front(&array->buckets[h % array->array_size], e);
    index_add(array->array_index, h, e);
    return &e->elem_value;
}

Node *array_find(Node *array, Node *index_value, uint32_t bucket) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    Node **table = table_of(array);
    if (table == nullptr) return nullptr;
    uint32_t h = hash_bytes(index_value->stptr, index_value->str_len);
    if (h % array->array_size != bucket) {  // not where the text lives: walk as asked
        for (Node *e = table[bucket]; e != nullptr; e = e->elem_next) {
            if (same_text(e->elem_index, index_value->stptr, index_value->str_len)) return e;
        }
        return nullptr;
    }
    return find_element(array, index_value, h);
}

Node *array_element(Node *array, const Node *index) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    if (table_of(array) == nullptr) return nullptr;
    return find_element(array, index, hash_bytes(index->stptr, index->str_len));
}

void array_remove(Node *array, Node *e) {
    const Node *index = e->elem_index;
    remove_element(array, e, hash_bytes(index->stptr, index->str_len));
}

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
    Node **table = static_cast<Node **>(checked_malloc(new_size * sizeof(Node *), "grow_table", "new"));
    std::memset(table, 0, new_size * sizeof(Node *));
    if (Node **old = array->buckets) {
        // Old buckets in order, each chain front to back, each element to
        // the front of its new bucket.
        for (uint32_t i = 0; i < array->array_size; i++) {
            Node *next;
            for (Node *e = old[i]; e != nullptr; e = next) {
                next = e->elem_next;
                const Node *index = e->elem_index;
                link_front(&table[hash_bytes(index->stptr, index->str_len) % new_size], e);
            }
        }
        std::free(old);
    } else {
        array->table_size = 0;
        array->array_index = index_create();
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
    Node **table = table_of(array);
    if (table != nullptr) {
        for (uint32_t i = 0; i < array->array_size; i++) {
            Node *next;
            for (Node *e = table[i]; e != nullptr; e = next) {
                next = e->elem_next;
                release_node(e->elem_index);
                release_node(e->elem_value);
                freenode(e);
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

static inline bool deliver(ArrayScan *scan, Node *e) {
    scan->current_index = e->elem_index;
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
static Node *surviving_next(const ArrayScan *scan, Node **table) {
    uint32_t b = scan->bucket_index - 1;
    if (b >= scan->array->array_size) return nullptr;
    Node *delivered = nullptr;
    for (Node *p = table[b]; p != nullptr; p = p->elem_next) {
        if (p == scan->next_element) return p;
        if (p->elem_index == scan->current_index) delivered = p;
    }
    return delivered != nullptr ? delivered->elem_next : nullptr;
}

void array_scan_start(Node *array, ArrayScan *scan) {
    CHECK_VIEW(array->type == Node_var_array || array->type == Node_var);
    scan->array = array;
    scan->bucket_index = 0;
    scan->deletions_seen = 0;
    scan->next_element = nullptr;
    scan->current_index = nullptr;
    if (table_of(array) != nullptr) assoc_next(scan);
}

bool assoc_next(ArrayScan *scan) {
    Node *array = scan->array;
    if (array == nullptr) fatal_message("null symbol in assoc_next");
    Node **table = table_of(array);
    if (table == nullptr || scan->bucket_index > array->array_size) {
        scan->current_index = nullptr;
        return false;
    }
    if (Node *e = scan->next_element) {
        if (scan->deletions_seen != array->array_deletions) e = surviving_next(scan, table);
        if (e != nullptr) return deliver(scan, e);
    }
    while (scan->bucket_index < array->array_size) {
        Node *e = table[scan->bucket_index++];
        if (e != nullptr) return deliver(scan, e);
    }
    scan->current_index = nullptr;
    scan->next_element = nullptr;
    return false;
}

}  // namespace doro
