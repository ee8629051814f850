// Tests of values/array: the hash, bucket and scan order, growth, deletion
// (also during a scan), subscripts joined with SUBSEP.
#include "interp/arrays.h"
#include "values/array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "driver/vars.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {
namespace {

// Runs init_values and create_builtin_vars once before any test; the tests use null_value,
// CONVFMT_node and SUBSEP_node.
class ArrayEnv : public ::testing::Environment {
public:
    void SetUp() override {
        init_values();
        create_builtin_vars();
    }
};
// gtest takes ownership of the environment; this variable only makes the registration happen
// during static initialisation.
const auto *const array_env = ::testing::AddGlobalTestEnvironment(new ArrayEnv);

// A fresh, empty array variable.
Node *new_array(const char *name = "a") {
    Node *a = newnode(Node_var_array);
    a->var_name = name;
    return a;
}

Node *str(const std::string &s) { return temp_string(s.data(), s.size()); }

// a[key] = value (a string).
void set(Node *a, const std::string &key, const std::string &value = "v") {
    // A new element holds null_value (see NumbersAndStringsShareIndices), so the old value is
    // released before the string replaces it.
    Node **slot = array_lookup(a, str(key));
    release_node(*slot);
    *slot = make_str_node(value.data(), value.size(), 0);
}

std::string text_of(Node *n) { return std::string(n->stptr, n->str_len); }

// The indices a `for (k in a)` loop would see.
std::vector<std::string> scan(Node *a) {
    std::vector<std::string> out;
    ArrayScan s;
    // Uses the same start and next calls as a program's loop and stops when current_index becomes
    // null.
    for (array_scan_start(a, &s); s.current_index != nullptr; assoc_next(&s)) out.push_back(text_of(s.current_index));
    return out;
}

bool contains(Node *a, const std::string &key) {
    // The key is marked PERM while array_contains sees it, like a program constant, and the flag
    // is cleared again before release_node.
    Node *k = make_str_node(key.data(), key.size(), 0);  // a constant subscript
    k->flags |= PERM;
    bool in = array_contains(a, k) == 1;
    k->flags &= static_cast<uint16_t>(~PERM);
    release_node(k);
    return in;
}

// The scan order programs see, modelled directly: chains as lists,
// newest first; growth moves old buckets in order, each chain front to
// back, each element to the front of its new bucket.
struct ModelArray {
    std::vector<std::deque<std::string>> buckets;
    size_t count = 0;
    bool maxed = false;

    // Uses the same hash_string as the array, reduced modulo the model's current bucket count.
    uint32_t bucket(const std::string &k) const {
        return hash_string(k.data(), k.size(), static_cast<uint32_t>(buckets.size()));
    }
    // Picks the first listed size above the current one; with none left it only sets maxed.
    // Because each element is pushed to the front, two elements x then y of one old chain that
    // meet in one new bucket end up as [y, x].
    void grow() {
        static const uint32_t sizes[] = {13, 127, 1021, 8191, 16381, 32749, 65497};
        uint32_t next = 0;
        for (uint32_t s : sizes)
            if (s > buckets.size()) {
                next = s;
                break;
            }
        if (next == 0) {
            maxed = true;
            return;
        }
        std::vector<std::deque<std::string>> old(std::move(buckets));
        buckets.assign(next, {});
        for (auto &chain : old)
            for (auto &k : chain) buckets[bucket(k)].push_front(k);
    }
    // A duplicate changes neither order nor count. Growth is checked with the new count before
    // placing the key: at 13 buckets, 143/13 = 11 > 10, so the 143rd key triggers growth to 127
    // and is then pushed to the front of its new bucket.
    void insert(const std::string &k) {
        if (buckets.empty()) grow();
        for (auto &e : buckets[bucket(k)])
            if (e == k) return;
        ++count;
        if (!maxed && count / buckets.size() > 10) grow();
        buckets[bucket(k)].push_front(k);
    }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (auto &chain : buckets) out.insert(out.end(), chain.begin(), chain.end());
        return out;
    }
};

// The texts of the warnings in captured standard error, without the
// message head (program name, position).
std::vector<std::string> warning_texts(const std::string &err) {
    // Each full line becomes one entry; a line without "warning: " is kept as "unexpected: ..." so
    // that stray output fails the comparison. 9 is the length of "warning: ", and text after the
    // last newline is ignored.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = err.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = err.substr(start, nl - start);
        size_t at = line.find("warning: ");
        out.push_back(at == std::string::npos ? "unexpected: " + line : line.substr(at + 9));
    }
    return out;
}

// Deletes all[p] for each p in `positions` that exists; returns the indices.
std::vector<std::string> remove(Node *a, const std::vector<std::string> &all, std::initializer_list<size_t> positions) {
    std::vector<std::string> gone;
    for (size_t p : positions) {
        if (p >= all.size()) continue;
        array_delete(a, str(all[p]));
        gone.push_back(all[p]);
    }
    return gone;
}

// Keys are spread rather than sequential: key(1) is "k7919", and key(13) is "k2944" because 102947
// - 100003 = 2944. They stay distinct below 100003, since 7919 and 100003 share no factor.
std::string key(int i) { return "k" + std::to_string(i * 7919 % 100003); }

// ===========================================================================
// The hash
// ===========================================================================

TEST(HashString, BytesCountAsSigned) {
    // Each case gives a text, a table size and the expected bucket. For "zz", 122 + 65599 * 122 =
    // 8003200, and 8003200 mod 65497 = 12566.
    struct Case {
        const char *name;
        std::string text;
        uint32_t size;
        uint32_t bucket;
    } cases[] = {
        {"worked example abc", "abc", 13, 6},
        {"worked example 0x61 0x80", std::string("a\x80", 2), 13, 8},
        {"empty text", "", 1021, 0},
        {"0xFF is -1: 4294967295 mod 13", "\xff", 13, 8},
        {"0x80 is -128: 4294967168 mod 1021", "\x80", 1021, 1001},
        {"NUL byte", std::string("\0", 1), 13, 0},
        {"smaller than the size is kept", "a", 1021, 97},
        {"two bytes wrap", "zz", 65497, (122u + 65599u * 122u) % 65497},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hash_string(c.text.data(), c.text.size(), c.size), c.bucket);
    }
}

// ===========================================================================
// Order and growth
// ===========================================================================

TEST(ArrayScan, OrderIsBucketsUpNewestFirstAcrossGrowth) {
    // Table size after so many elements, with the order checked there.
    struct Point {
        // The points follow the model's growth rule: 13 buckets hold 142 elements, and the 143rd
        // element grows the table to 127; 127 buckets hold 1396 elements, and the 1397th grows it
        // to 1021; 1021 buckets grow to 8191 at 11231 elements, so 12000 elements end in 8191
        // buckets.
        int count;
        uint32_t size;
    } points[] = {{142, 13}, {143, 127}, {1396, 127}, {1397, 1021}, {12000, 8191}};
    Node *a = new_array();
    ModelArray model;
    int added = 0;
    for (const Point &p : points) {
        SCOPED_TRACE(p.count);
        for (; added < p.count; added++) {
            set(a, key(added));
            model.insert(key(added));
        }
        EXPECT_EQ(a->array_size, p.size);
        // ASSERT stops at the first mismatch, because every later point would fail the same way.
        ASSERT_EQ(scan(a), model.order());
    }
    EXPECT_EQ(a->array_size, 8191u);
    EXPECT_EQ(a->table_size, 12000u);
    EXPECT_EQ(scan(a), scan(a)) << "an unchanged array scans the same twice";
    // Existing elements are found, not added again.
    for (int i = 0; i < 12000; i += 97) ASSERT_TRUE(contains(a, key(i)));
    set(a, key(5));
    EXPECT_EQ(a->table_size, 12000u);
    // key() always adds digits after "k", so a bare "k" never exists.
    EXPECT_FALSE(contains(a, "k"));
    array_clear(a);
}

TEST(GrowTable, StopsAtTheLargestSizeAndSetsArrayMaxed) {
    Node *a = new_array();
    ModelArray model;
    // 50 elements fit in 13 buckets (50 / 13 = 3), so each later size comes from the explicit
    // grow_table calls below.
    for (int i = 0; i < 50; i++) {
        set(a, key(i));
        model.insert(key(i));
    }
    for (uint32_t expect : {127u, 1021u, 8191u, 16381u, 32749u, 65497u}) {
        grow_table(a);
        model.grow();
        EXPECT_EQ(a->array_size, expect);
        EXPECT_FALSE(a->flags & ARRAYMAXED);
        ASSERT_EQ(scan(a), model.order());
    }
    // The seventh call finds no larger size: the size stays 65497 and ARRAYMAXED is set.
    grow_table(a);
    EXPECT_EQ(a->array_size, 65497u);
    EXPECT_TRUE(a->flags & ARRAYMAXED);
    // A maxed array takes elements without growing.
    set(a, "new");
    EXPECT_TRUE(contains(a, "new"));
    EXPECT_TRUE(a->flags & ARRAYMAXED);
    // Emptying it by single deletions returns it to the initial state.
    for (const std::string &k : scan(a)) array_delete(a, str(k));
    EXPECT_EQ(a->buckets, nullptr);
    EXPECT_EQ(a->array_size, 0u);
    EXPECT_EQ(a->table_size, 0u);
    EXPECT_FALSE(a->flags & ARRAYMAXED);
    set(a, "x");
    EXPECT_EQ(a->array_size, 13u);
    array_clear(a);
}

// ===========================================================================
// Lookup
// ===========================================================================

TEST(ArrayLookup, NumbersAndStringsShareIndices) {
    Node *a = new_array();
    // 1 and "1" reach the same slot, and so do 0.1 and "0.1" under CONVFMT's default text.
    Node **one = array_lookup(a, temp_number(1));
    EXPECT_EQ(*one, null_value) << "a new element holds null_value";
    EXPECT_EQ(array_lookup(a, str("1")), one);
    Node **tenth = array_lookup(a, temp_number(0.1));
    EXPECT_EQ(array_lookup(a, str("0.1")), tenth);
    EXPECT_EQ(a->table_size, 2u);
    // Elements with numeric indices survive growth.
    for (int i = 2; i < 500; i++) array_lookup(a, temp_number(i + 0.5));
    EXPECT_EQ(array_lookup(a, str("0.1")), tenth);
    EXPECT_EQ(array_lookup(a, str("250.5")), array_lookup(a, temp_number(250.5)));
    EXPECT_EQ(a->table_size, 500u);
    array_clear(a);
}

TEST(ArrayLookup, AgreesWithASetThroughInsertsAndDeletes) {
    // Many keys in a small space: lookups, `in` and deletions meet long
    // runs of neighbours; fractional indices switch lookups to the chains
    // while they are present.
    Node *a = new_array();
    std::set<std::string> model;
    // A fixed linear congruential sequence, so every run meets the same keys.
    uint32_t r = 12345;
    for (int round = 0; round < 20000; round++) {
        r = r * 1103515245u + 12345u;
        int n = static_cast<int>(r >> 8) % 3000;
        // n = 0, 97, ..., 2910 give keys such as "97.5", made through a numeric index whose text
        // must match the string used to delete them.
        bool fraction = n % 97 == 0;
        std::string k = fraction ? std::to_string(n) + ".5" : "k" + std::to_string(n);
        if ((r >> 4) % 3 == 0) {
            // Only a key the model holds is deleted, so array_delete never gets a missing key.
            if (model.erase(k)) array_delete(a, str(k));
        } else {
            model.insert(k);
            if (fraction)
                array_lookup(a, temp_number(n + 0.5));
            else
                set(a, k);
        }
        if (round % 1000 == 999) {
            // Every 1000 rounds, checks all 3000 "k" keys; fractional keys are covered by the
            // count here and by the final scan.
            for (int i = 0; i < 3000; i++) {
                ASSERT_EQ(contains(a, "k" + std::to_string(i)), model.count("k" + std::to_string(i)) == 1) << i;
            }
            ASSERT_EQ(a->table_size, model.size());
        }
    }
    std::vector<std::string> keys = scan(a);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), model);
    array_clear(a);
}

TEST(ArrayLookup, IndexKeepsTheTextItWasMadeWith) {
    // An index made from a fraction is CONVFMT's text at the time, and a
    // string from then on: a later CONVFMT changes new subscripts only.
    Node *a = new_array();
    array_lookup(a, temp_number(0.1));
    Node *old = CONVFMT_node->value;
    CONVFMT_node->value = make_str_node("%.2f", 4, 0);
    update_CONVFMT();
    array_lookup(a, str("0.1"));        // the element made above
    // Under "%.2f" the number 0.1 becomes "0.10", a different subscript from the element stored as
    // "0.1".
    array_lookup(a, temp_number(0.1));  // "0.10": a new one
    std::vector<std::string> keys = scan(a);
    EXPECT_EQ(std::multiset<std::string>(keys.begin(), keys.end()), (std::multiset<std::string>{"0.1", "0.10"}));
    // Walks the chains directly so every stored index is checked for numeric flags.
    for (uint32_t b = 0; b < a->array_size; b++)
        for (Node *e = a->buckets[b]; e != nullptr; e = e->elem_next)
            EXPECT_EQ(e->elem_index->flags & (NUM | NUMBER | MAYBE_NUM), 0) << e->elem_index->stptr;
    // CONVFMT is shared global state, so it is restored before the next test.
    release_node(CONVFMT_node->value);
    CONVFMT_node->value = old;
    update_CONVFMT();
    array_clear(a);
}

TEST(ArrayLookup, PlainVariableBecomesArray) {
    Node *v = newnode(Node_var);
    v->value = null_value;
    v->var_name = "v";
    // An untyped variable answers 0 to `in` and keeps its type.
    EXPECT_EQ(array_contains(v, str("x")), 0);
    EXPECT_EQ(v->type, Node_var) << "`in` creates nothing";
    // The first lookup turns it into an array with 13 buckets.
    array_lookup(v, str("x"));
    EXPECT_EQ(v->type, Node_var_array);
    EXPECT_EQ(v->array_size, 13u);
    EXPECT_TRUE(contains(v, "x"));
    array_clear(v);
}

TEST(ArrayLookup, NullSubscriptWarnsUnderLint) {
    Node *a = new_array("arr");
    testing::internal::CaptureStderr();
    array_lookup(a, str(""));
    opt_lint = 1;
    array_lookup(a, str(""));  // exists: no warning
    array_lookup(a, str("y"));
    array_lookup(a, str("")); // exists
    array_delete(a, str(""));
    // The "" element was deleted, so this lookup creates it again under lint: the single expected
    // warning.
    array_lookup(a, str(""));
    opt_lint = 0;
    EXPECT_EQ(warning_texts(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"subscript of array `arr' is null string"});
    array_clear(a);
}

TEST(ArrayDeathTest, ScalarUsedAsArray) {
    Node *v = newnode(Node_var);
    v->value = null_value;
    v->flags = SCALAR;
    // A fatal error exits with status 2 and the given message.
    EXPECT_EXIT(array_lookup(v, str("x")), testing::ExitedWithCode(2), "fatal: attempt to use scalar as array\n");
    EXPECT_EXIT(array_contains(v, str("x")), testing::ExitedWithCode(2), "fatal: attempt to use scalar as array\n");
    Node *f = newnode(Node_func);
#ifdef DORO_TEST_BUILD
    // In the test build an internal error aborts, so it dies by a signal; elsewhere it exits with
    // status 2.
    EXPECT_DEATH(array_lookup(f, str("x")), "fatal: internal error line [0-9]+, file: ");  // aborts
#else
    EXPECT_EXIT(array_lookup(f, str("x")), testing::ExitedWithCode(2), "fatal: internal error line [0-9]+, file: ");
#endif
    ArrayScan s{};
    // A zeroed ArrayScan names no array.
    EXPECT_EXIT(assoc_next(&s), testing::ExitedWithCode(2), "fatal: null symbol in assoc_next\n");
}

// ===========================================================================
// Subscripts
// ===========================================================================

// An expression list of constants.
Node *expr_list(std::initializer_list<Node *> items) {
    // The tail pointer appends cells so the items keep their order; each item is marked PERM.
    Node *head = nullptr, **tail = &head;
    for (Node *item : items) {
        item->flags |= PERM;
        Node *cell = newnode(Node_expression_list);
        cell->left = item;
        *tail = cell;
        tail = &cell->right;
    }
    return head;
}

TEST(ConcatExp, JoinsWithSubsepReadAtTheTime) {
    Node *a = new_array();
    Node *one_two = expr_list({plain_number(1), make_str_node("2", 1, 0)});
    Node *idx = concat_exp(one_two);
    // The default SUBSEP is byte 034, so (1, "2") joins to "1", 034, "2".
    EXPECT_EQ(text_of(idx), std::string("1\0342"));
    EXPECT_TRUE(idx->flags & TEMP);
    array_lookup(a, idx);
    EXPECT_EQ(array_contains(a, one_two), 1);
    EXPECT_TRUE(contains(a, "1\0342"));

    Node *old = SUBSEP_node->value;
    SUBSEP_node->value = make_str_node("::", 2, 0);
    Node *three = concat_exp(expr_list({make_str_node("x", 1, 0), make_str_node("", 0, 0), plain_number(2.5)}));
    // An empty item still gets a separator on each side: "x" + "::" + "" + "::" + "2.5".
    EXPECT_EQ(text_of(three), "x::::2.5");
    free_temp(three);
    // array_contains joins the list again with the current SUBSEP and looks for "1::2".
    EXPECT_EQ(array_contains(a, one_two), 0) << "(1,2) is now 1::2";
    EXPECT_EQ(scan(a), std::vector<std::string>{"1\0342"}) << "stored indices keep the old SUBSEP";
    release_node(SUBSEP_node->value);
    SUBSEP_node->value = old;

    // One expression is used as it is, without copying.
    Node *c = make_str_node("k", 1, 0);
    // A single expression, or a list of one, comes back as the item itself.
    EXPECT_EQ(concat_exp(c), c);
    Node *list_of_one = expr_list({c});
    EXPECT_EQ(concat_exp(list_of_one), c);
    array_clear(a);
}

// ===========================================================================
// Deletion
// ===========================================================================

TEST(ArrayDelete, OneElementAllElementsAndLint) {
    Node *a = new_array("arr");
    for (int i = 0; i < 20; i++) set(a, key(i));
    array_delete(a, str(key(3)));
    EXPECT_FALSE(contains(a, key(3)));
    EXPECT_EQ(a->table_size, 19u);

    testing::internal::CaptureStderr();
    // Without lint, deleting a missing index is silent; with lint it gives one warning.
    array_delete(a, str("missing"));
    opt_lint = 1;
    array_delete(a, str("missing"));
    opt_lint = 0;
    EXPECT_EQ(warning_texts(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"delete: index `missing' not in array `arr'"});
    EXPECT_EQ(a->table_size, 19u);

    // A null index deletes every element and frees the buckets.
    array_delete(a, nullptr);  // delete a
    EXPECT_EQ(a->buckets, nullptr);
    EXPECT_EQ(a->table_size, 0u);
    EXPECT_TRUE(scan(a).empty());
    array_delete(a, str("x"));  // on an empty array: nothing
    set(a, "x");
    EXPECT_EQ(a->array_size, 13u);

    // Through a reference to the caller's array.
    Node *ref = newnode(Node_array_ref);
    ref->ref_array = a;
    array_delete(ref, str("x"));
    EXPECT_EQ(a->buckets, nullptr);
}

TEST(ArrayDeathTest, DeleteOfAScalar) {
    Node *v = newnode(Node_var);
    v->value = null_value;
    v->var_name = "v";
    v->flags |= SCALAR;
    EXPECT_EXIT(array_delete(v, str("x")), testing::ExitedWithCode(2),
                "fatal: delete: illegal use of variable `v' as array\n");
}

TEST(ArrayDelete, AnUntypedVariableBecomesAnEmptyArray) {
    Node *v = newnode(Node_var);
    v->value = null_value;
    // Deleting from an untyped variable makes it an array without buckets.
    array_delete(v, str("x"));
    EXPECT_EQ(v->type, Node_var_array);
    EXPECT_EQ(v->buckets, nullptr);
}

TEST(ArrayDeleteLoop, LeavesFirstIndexInLoopVariable) {
    Node *a = new_array();
    for (int i = 0; i < 300; i++) set(a, key(i));
    std::string first = scan(a).front();
    Node *k = newnode(Node_var);
    k->value = make_str_node("old", 3, 0);
    // The list holds the loop variable, which receives the first index in scan order before the
    // array is emptied.
    array_delete_loop(a, expr_list({k}));
    EXPECT_EQ(text_of(k->value), first);
    EXPECT_EQ(a->buckets, nullptr);
    EXPECT_TRUE(scan(a).empty());
    // An empty array leaves the variable alone.
    array_delete_loop(a, expr_list({k}));
    EXPECT_EQ(text_of(k->value), first);
}

// ===========================================================================
// Deletion during a scan
// ===========================================================================

TEST(ArrayScan, DeletionDuringScan) {
    // Each case starts from 400 fresh elements; `all` is their order before any deletion, and
    // `act` runs after every delivery.
    struct Case {
        const char *name;
        // What to delete after all[pos] was delivered; returns the indices
        // deleted.
        std::vector<std::string> (*act)(Node *a, size_t pos, const std::vector<std::string> &all);
        // Every element never deleted is delivered.  Not promised when the
        // element delivered last and the one after it both go: the rest of
        // that chain is then skipped.
        bool all_survivors = true;
    } cases[] = {
        {"the element just delivered", [](Node *a, size_t pos, const std::vector<std::string> &all) {
             return remove(a, all, {pos});
         }},
        {"the next one in order", [](Node *a, size_t pos, const std::vector<std::string> &all) {
             return remove(a, all, {pos + 1});
         }},
        {"the next two", [](Node *a, size_t pos, const std::vector<std::string> &all) {
             return remove(a, all, {pos + 1, pos + 2});
         }},
        {"this one and the next", [](Node *a, size_t pos, const std::vector<std::string> &all) {
             return remove(a, all, {pos, pos + 1});
         }, false},
        {"every third one, ahead", [](Node *a, size_t pos, const std::vector<std::string> &all) {
             return pos % 3 == 0 ? remove(a, all, {pos + 3}) : std::vector<std::string>{};
         }},
        {"the whole array, then refill", [](Node *a, size_t pos, const std::vector<std::string> &all) {
             // At position 5 it clears the array and adds two fresh keys, reporting every old key
             // as deleted; whether the fresh keys are delivered is not checked.
             if (pos != 5) return std::vector<std::string>{};
             array_clear(a);
             set(a, "fresh1");
             set(a, "fresh2");
             return all;
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Node *a = new_array();
        for (int i = 0; i < 400; i++) set(a, key(i));
        std::vector<std::string> all = scan(a);
        std::set<std::string> deleted;
        std::vector<std::string> delivered;
        ArrayScan s;
        for (array_scan_start(a, &s); s.current_index != nullptr; assoc_next(&s)) {
            // Caps the deliveries at 1000, so a scan that loops fails instead of hanging.
            ASSERT_LT(delivered.size(), 1000u) << "the scan must end";
            std::string just = text_of(s.current_index);
            EXPECT_FALSE(deleted.count(just)) << "delivered deleted element " << just;
            delivered.push_back(just);
            // A fresh key is not in `all`, so its pos is 400 and remove skips it.
            size_t pos = std::find(all.begin(), all.end(), just) - all.begin();
            for (const std::string &g : c.act(a, pos, all)) deleted.insert(g);
        }
        // Old elements come once each, in their original order.
        std::vector<std::string> old_delivered;
        for (const std::string &k : delivered)
            if (k.rfind("fresh", 0) != 0) old_delivered.push_back(k);
        std::vector<std::string> in_order;
        for (const std::string &k : all)
            if (std::find(old_delivered.begin(), old_delivered.end(), k) != old_delivered.end()) in_order.push_back(k);
        EXPECT_EQ(old_delivered, in_order);
        if (c.all_survivors) {
            for (const std::string &k : all) {
                if (!deleted.count(k)) {
                    EXPECT_NE(std::find(delivered.begin(), delivered.end(), k), delivered.end()) << k;
                }
            }
        }
        array_clear(a);
    }
}

TEST(ArrayScan, DeletingJustDeliveredKeepsOrder) {
    Node *a = new_array();
    for (int i = 0; i < 1000; i++) set(a, key(i));
    std::vector<std::string> expect = scan(a), got;
    ArrayScan s;
    // Deleting each element right after its delivery must keep the original order and leave the
    // array without buckets.
    for (array_scan_start(a, &s); s.current_index != nullptr; assoc_next(&s)) {
        got.push_back(text_of(s.current_index));
        array_delete(a, str(got.back()));
    }
    EXPECT_EQ(got, expect);
    EXPECT_EQ(a->buckets, nullptr);
}

TEST(ArrayScan, EmptyAndNeverUsedArraysDeliverNothing) {
    Node *a = new_array();
    EXPECT_TRUE(scan(a).empty());
    // A plain variable has no table, and scanning it delivers nothing.
    Node *v = newnode(Node_var);
    v->value = null_value;
    EXPECT_TRUE(scan(v).empty()) << "a plain variable has no table";
}

}  // namespace
}  // namespace doro
