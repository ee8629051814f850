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
// First, an element caches the full 32-bit hash of its index text (in the
// spare fourth word of the element view), so a chain walk compares one
// word per element and touches the index node only on a hash match.  At the
// largest table a chain holds table_size / 65497 elements: about 30 at two
// million elements.  The cache is trusted only for index texts that can
// never change: an index made from a fraction keeps the CONVFMT it was
// formatted with, and a later lookup under another CONVFMT formats it again
// in place, so such elements (marked "not fixed") are compared the slow
// way, text first, exactly as before.
//
// Second, growth reuses the cached hash (h mod new size), so moving a table
// never rereads index texts except for the "not fixed" ones.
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

#include "driver/msg.h"
#include "driver/vars.h"
#include "interp/eval.h"

namespace doro {

// ===========================================================================
// Private views
// ===========================================================================

// Element: cached hash of the index text, and whether it can be trusted.
static inline uint32_t elem_hash(const Node *e) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e->hash_value));
}
static inline bool elem_text_fixed(const Node *e) { return e->regex_flags != 0; }
static inline void set_elem_hash(Node *e, uint32_t h) {
    e->hash_value = reinterpret_cast<Node *>(static_cast<uintptr_t>(h));
    // A text with str_fmt -1 is exact (a string, or an integer's digits)
    // and is never formatted again.
    e->regex_flags = e->elem_index->str_fmt == -1;
}

// Array: number of deletions so far (wraps; only compared for change).
static inline uint32_t &array_deletions(Node *a) { return a->hash_length; }

// The bucket table, or none; a plain variable has none.
static inline Node **table_of(const Node *a) {
    return a->type == Node_var_array ? a->buckets : nullptr;
}

static inline bool same_text(const Node *a, const char *text, uint32_t len) {
    // First byte compared first: most mismatches stop there.
    return a->str_len == len && (len == 0 || (a->stptr[0] == text[0] && std::memcmp(a->stptr, text, len) == 0));
}

// The link (bucket head or predecessor's `elem_next`) that points at the
// element whose index equals `index` (in string form, full hash `h`), or
// none.
static Node **find_link(Node **link, const Node *index, uint32_t h) {
    const char *text = index->stptr;
    uint32_t len = index->str_len;
    for (Node *e; (e = *link) != nullptr; link = &e->elem_next) {
        if (elem_text_fixed(e)) {
            if (elem_hash(e) == h && same_text(e->elem_index, text, len)) return link;
        } else if (same_text(to_string(e->elem_index), text, len)) {
            return link;
        }
    }
    return nullptr;
}

// Unlinks and frees the element `*link`; empties the array when it was the
// last one.
static void remove_element(Node *array, Node **link) {
    Node *e = *link;
    *link = e->elem_next;
    release_node(e->elem_index);
    release_node(e->elem_value);
    freenode(e);
    array_deletions(array)++;
    if (--array->table_size == 0) {
        std::free(array->buckets);
        array->buckets = nullptr;
        array->array_size = 0;
        array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
    }
}

// ===========================================================================
// Subscripts
// ===========================================================================

Node *concat_exp(Node *tree) {
    if (tree->type != Node_expression_list) return to_string(tree_eval(tree));
    Node *first = to_string(tree_eval(tree->left));
    if (tree->right == nullptr) return first;

    // Hold SUBSEP's value: a later subscript may assign SUBSEP and release it.
    Node *subsep = dupnode(to_string(SUBSEP_node->value));
    const char *sep = subsep->stptr;
    size_t sep_len = subsep->str_len;

    size_t len = first->str_len;
    size_t room = len + sep_len + 2;
    char *buf = static_cast<char *>(checked_malloc(room, "concat_exp", "str"));
    std::memcpy(buf, first->stptr, len);
    free_temp(first);
    for (Node *cell = tree->right; cell != nullptr; cell = cell->right) {
        if (sep_len == 1)
            buf[len] = sep[0];
        else
            std::memcpy(buf + len, sep, sep_len);
        len += sep_len;
        Node *part = to_string(tree_eval(cell->left));
        room += part->str_len + sep_len;
        buf = static_cast<char *>(checked_realloc(buf, room, "concat_exp", "str"));
        std::memcpy(buf + len, part->stptr, part->str_len);
        len += part->str_len;
        free_temp(part);
    }
    release_node(subsep);
    Node *r = make_str_node(buf, len, ADOPT_BUFFER);
    r->flags |= TEMP;
    return r;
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
    uint32_t bucket;
    if (table_of(array) == nullptr) {
        if (array->type == Node_var) {
            release_node(array->value);
            array->type = Node_var_array;
            array->buckets = nullptr;
        }
        array->array_size = 0;
        array->table_size = 0;
        array->flags &= static_cast<uint16_t>(~ARRAYMAXED);
        grow_table(array);
        bucket = h % array->array_size;
    } else {
        bucket = h % array->array_size;
        if (Node **link = find_link(&array->buckets[bucket], index_value, h)) {
            free_temp(index_value);
            return &(*link)->elem_value;
        }
    }

    if (opt_lint && index_value->str_len == 0)
        warning_message("subscript of array `%s' is null string", array->var_name);
    array->table_size++;
    if (!(array->flags & ARRAYMAXED) && array->table_size / array->array_size > AVG_CHAIN_MAX) {
        grow_table(array);
        bucket = h % array->array_size;
    }
    Node *e = newnode(Node_ahash);
    e->elem_index = dupnode(index_value);
    free_temp(index_value);
    e->elem_value = null_value;
    set_elem_hash(e, h);
    e->elem_next = array->buckets[bucket];
    array->buckets[bucket] = e;
    return &e->elem_value;
}

Node *array_find(Node *array, Node *index_value, uint32_t bucket) {
    Node **table = table_of(array);
    if (table == nullptr) return nullptr;
    Node **link = find_link(&table[bucket], index_value, hash_bytes(index_value->stptr, index_value->str_len));
    return link ? *link : nullptr;
}

void grow_table(Node *array) {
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
                uint32_t h = elem_text_fixed(e) ? elem_hash(e)
                                                : hash_bytes(e->elem_index->stptr, e->elem_index->str_len);
                Node **head = &table[h % new_size];
                e->elem_next = *head;
                *head = e;
            }
        }
        std::free(old);
    } else {
        array->table_size = 0;
    }
    array->buckets = table;
    array->array_size = new_size;
}

// ===========================================================================
// `in` and deletion
// ===========================================================================

Node *resolve_array_param(Node *n) {
    if (n->type == Node_array_ref) return n->ref_array;
    if (n->type == Node_param_list)
        internal_error();  // the call frames resolve parameters; none exist yet
    return n;
}

int array_contains(Node *array, Node *subscript) {
    if (array->type == Node_param_list) array = resolve_array_param(array);
    if (array->type == Node_array_ref) array = array->ref_array;
    if (array->flags & SCALAR) fatal_message("attempt to use scalar as array");
    Node *index = concat_exp(subscript);
    int found = 0;
    if (Node **table = table_of(array)) {
        uint32_t h = hash_bytes(index->stptr, index->str_len);
        found = find_link(&table[h % array->array_size], index, h) != nullptr;
    }
    free_temp(index);
    return found;
}

// The array a `delete` statement names, or none when there is nothing to do
// (a parameter that was never used as an array).
static Node *delete_target(Node *array) {
    if (array->type == Node_param_list) {
        array = resolve_array_param(array);
        if (array->type == Node_var) return nullptr;
    }
    if (array->type == Node_array_ref) array = array->ref_array;
    if (array->type != Node_var_array)
        fatal_message("delete: illegal use of variable `%s' as array", array->var_name);
    return array;
}

void array_delete(Node *array, Node *subscript) {
    array = delete_target(array);
    if (array == nullptr || array->buckets == nullptr) return;
    if (subscript == nullptr) {
        array_clear(array);
        return;
    }
    Node *index = concat_exp(subscript);
    uint32_t h = hash_bytes(index->stptr, index->str_len);
    Node **link = find_link(&array->buckets[h % array->array_size], index, h);
    if (link == nullptr) {
        if (opt_lint) warning_message("delete: index `%s' not in array `%s'", index->stptr, array->var_name);
        free_temp(index);
        return;
    }
    free_temp(index);
    remove_element(array, link);
}

void array_delete_loop(Node *array, Node *subscript_list) {
    array = delete_target(array);
    if (array == nullptr || array->buckets == nullptr) return;
    Node *first = nullptr;
    for (uint32_t i = 0; first == nullptr && i < array->array_size; i++) first = array->buckets[i];
    if (first != nullptr) {
        // The loop variable gets what the scan would have delivered first.
        AssignHook hook = nullptr;
        Node **slot = lhs_slot(subscript_list->left, &hook);
        Node *old = *slot;
        *slot = dupnode(first->elem_index);
        release_node(old);
        if (hook != nullptr) hook();
    }
    array_clear(array);
}

void array_clear(Node *array) {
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
        std::free(table);
        array->buckets = nullptr;
        array_deletions(array)++;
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
    scan->deletions_seen = array_deletions(scan->array);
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
        if (scan->deletions_seen != array_deletions(array)) e = surviving_next(scan, table);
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
