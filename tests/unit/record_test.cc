// Unit tests of the record reader and the field layer: records cut across
// read boundaries, RT, the carry-over area, internal texts, lazy splitting,
// NF changes, rebuilding $0, FIELDWIDTHS and split().
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtins/builtin.h"
#include "driver/vars.h"
#include "records/field.h"
#include "records/record.h"
#include "records/special.h"
#include "regex/re.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {
namespace {

// Built-in variables and the field table, once for the whole test program.
class RecordEnv : public ::testing::Environment {
public:
    // Runs once before any test of this program, so all tests share these globals; each test that
    // changes RS, FS, OFS, FIELDWIDTHS, IGNORECASE or the POSIX mode sets them back before it
    // ends.
    void SetUp() override {
        init_values();
        regexp_select_syntax();
        create_builtin_vars();
        init_fields();
    }
};
// Google Test takes ownership of the environment; the pointer is kept only so that registration
// happens during static initialization.
const auto *const record_env = ::testing::AddGlobalTestEnvironment(new RecordEnv);

// Replaces a built-in variable's value with a string and then runs that variable's assignment
// hook, as an assignment in a program would, so state derived from the variable (separator rules,
// width mode, rebuilt $0) follows the new text.
void assign(Node *var, const char *text) {
    release_node(var->value);
    var->value = make_str_node(text, std::strlen(text), 0);
    if (AssignHook hook = assignment_hook(var->type)) hook();
}

// The numeric form of assign, needed for NF, whose hook truncates or extends the field list.
void assign_number(Node *var, double x) {
    release_node(var->value);
    var->value = plain_number(x);
    if (AssignHook hook = assignment_hook(var->type)) hook();
}

// Copies by stptr and str_len, not up to a NUL, because field text points into the record and need
// not end where the field ends.
std::string text_of(Node *n) {
    n = to_string(n);
    return std::string(n->stptr, n->str_len);
}

// A source reading `data` from a temporary file through a read area of
// `read_size` bytes.
struct FileSource {
    // mkstemp rewrites the six X's in place, so the array must be writable and hold the template
    // plus its NUL.
    char path[32] = "/tmp/record_testXXXXXX";
    InputSource *iop;
    // read_size is set after iop_alloc, so every later read fills at most that many bytes; small
    // sizes force records and separators to cross read boundaries.
    FileSource(const std::string &data, int read_size) {
        int fd = mkstemp(path);
        EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        lseek(fd, 0, SEEK_SET);
        iop = iop_alloc(fd, path, nullptr);
        iop->read_size = read_size;
    }
    // Closes the source before the file is unlinked; copying is deleted so the source is never
    // closed twice.
    ~FileSource() {
        close_source(iop);
        unlink(path);
    }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
};

// Declared here because the paragraph-mode test uses these before their definitions in the fields
// section.
void install(const char *record);
std::vector<std::string> fields();
using Fields = std::vector<std::string>;

// Every record of the source as "text|RT".
std::vector<std::string> all_records(InputSource *iop) {
    std::vector<std::string> out;
    char *text;
    long len;
    // get_a_record returns the record length and points text at it; a negative length ends the
    // input.
    while ((len = get_a_record(&text, iop, rs_first_char, rs_pattern, nullptr)) >= 0) {
        // Every record must be NUL-terminated right after its length, even one cut out of the
        // middle of a read area.
        EXPECT_EQ(text[len], '\0');
        out.push_back(std::string(text, static_cast<size_t>(len)) + "|" + text_of(RT_node->value));
    }
    // After the end of input RT must be empty again, not still hold the last separator.
    EXPECT_EQ(text_of(RT_node->value), "");
    return out;
}

using Records = std::vector<std::string>;

TEST(GetARecord, SingleCharacterSeparatorAtEveryReadSize) {
    struct Case {
        const char *name;
        std::string input;
        Records expected;
    } cases[] = {
        {"last record without newline", "a\nb", {"a|\n", "b|"}},
        {"final newline makes no empty record", "a\nb\n", {"a|\n", "b|\n"}},
        {"adjacent separators make an empty record", "a\n\nb\n", {"a|\n", "|\n", "b|\n"}},
        {"empty input", "", {}},
        {"only a separator", "\n", {"|\n"}},
        {"long lines", std::string(40, 'x') + "\n" + std::string(3, 'y') + "\n" + std::string(70, 'z'),
         {std::string(40, 'x') + "|\n", "yyy|\n", std::string(70, 'z') + "|"}},
    };
    // A read size of 1 puts each byte in its own read, while 512 holds every input of the table in
    // one read.
    for (int read_size : {1, 2, 3, 5, 512}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", read size " + std::to_string(read_size));
            FileSource src(c.input, read_size);
            EXPECT_EQ(all_records(src.iop), c.expected);
        }
    }
}

TEST(GetARecord, RecordLongerThanManyReadAreasIsWhole) {
    std::string big(100000, 'r');
    // Each seventh byte gets a letter so the record is not uniform; for example i = 7 gives 'a' +
    // 7 = 'h'.
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    for (int read_size : {16384, 512}) {
        SCOPED_TRACE(read_size);
        FileSource src("x\n" + big + "\ny", read_size);
        EXPECT_EQ(all_records(src.iop), (Records{"x|\n", big + "|\n", "y|"}));
        // By the end the carry-over area and the read area together must have held the whole
        // 100000-byte record.
        EXPECT_GE(src.iop->carry_size + src.iop->read_size, 100000);
        // Reads grow with the unfinished record (each at least its length so
        // far), so it is moved and searched a few times its length in all.
        EXPECT_GE(src.iop->read_size, 32768);
    }
}

TEST(GetARecord, OtherSeparatorAndIgnorecaseFolding) {
    // A one-character RS other than newline is matched as that exact character, so with case
    // folding off "A" stays inside the first record.
    assign(RS_node, "a");
    {
        FileSource src("xAyaz", 2);
        EXPECT_EQ(all_records(src.iop), (Records{"xAy|a", "z|"}));
    }
    ignore_case = true;
    {
        FileSource src("xAyaz", 2);
        // With IGNORECASE the same RS also matches "A", and RT holds the character actually met,
        // not the RS text.
        EXPECT_EQ(all_records(src.iop), (Records{"x|A", "y|a", "z|"}));
    }
    ignore_case = false;
    assign(RS_node, "\n");
}

TEST(GetARecord, RegexpSeparatorIsTheLongestMatchAcrossReads) {
    // With a regexp RS the whole run of x's is one separator even when it arrives one byte per
    // read: with read size 1, "xxxx" still comes back whole as one RT.
    assign(RS_node, "x+");
    for (int read_size : {1, 2, 3, 512}) {
        SCOPED_TRACE(read_size);
        FileSource src("1xx2xxxx3x", read_size);
        EXPECT_EQ(all_records(src.iop), (Records{"1|xx", "2|xxxx", "3|x"}));
    }
    assign(RS_node, "\n");
}

TEST(GetARecord, ParagraphMode) {
    // An empty RS selects paragraph mode: leading newlines are skipped, a run of newlines ends the
    // record and all of it goes into RT, and input of only newlines gives no record.
    assign(RS_node, "");
    struct Case {
        const char *name;
        std::string input;
        Records expected;
    } cases[] = {
        {"blank lines around", "\n\nA B\nC\n\n\nD\n", {"A B\nC|\n\n\n", "D|"}},
        {"only newlines", "\n\n\n", {}},
        {"separator at the end", "A\n\n", {"A|\n\n"}},
    };
    for (int read_size : {1, 2, 512}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", read size " + std::to_string(read_size));
            FileSource src(c.input, read_size);
            EXPECT_EQ(all_records(src.iop), c.expected);
        }
    }
    // Fields: a newline always separates, besides FS.
    install("a b\nc");
    EXPECT_EQ(fields(), (Fields{"a", "b", "c"}));
    // Even with a non-blank FS, a newline still ends a field in paragraph mode, so "a:b c\nd"
    // gives "a", "b c" and "d".
    assign(FS_node, ":");
    install("a:b c\nd");
    EXPECT_EQ(fields(), (Fields{"a", "b c", "d"}));
    assign(FS_node, " ");
    assign(RS_node, "\n");
}

TEST(GetARecord, InformationFileIsRewoundOnReopen) {
    // The special file yields the process id followed by a newline.
    InputSource *iop = open_source("/dev/pid", "r", nullptr);
    ASSERT_NE(iop, nullptr);
    std::string pid = std::to_string(getpid());
    EXPECT_EQ(all_records(iop), Records{pid + "|\n"});
    EXPECT_EQ(close_source(iop), 0);
    // Opening the same special file again after it was closed gives back the same source, and
    // reading starts again from the beginning of its text.
    EXPECT_EQ(open_source("/dev/pid", "r", nullptr), iop);
    EXPECT_EQ(all_records(iop), Records{pid + "|\n"});

    // Another separator: the text ends in a newline, so no record; a
    // separator inside the text does not damage it for the next open.
    assign(RS_node, std::string(1, pid[0]).c_str());
    close_source(iop);
    all_records(iop);
    assign(RS_node, "\n");
    close_source(iop);
    // Once RS is a newline again, the next read must still give the whole unchanged pid line.
    EXPECT_EQ(all_records(iop), Records{pid + "|\n"});
}

// ===========================================================================
// Fields
// ===========================================================================

void install(const char *record) { set_record(record, std::strlen(record), true); }

// field_count splits the whole record first; field_slot with a null hook is read-only access to
// field k.
std::vector<std::string> fields() {
    std::vector<std::string> out;
    long n = field_count();
    for (long k = 1; k <= n; k++) out.push_back(text_of(*field_slot(k, nullptr)));
    return out;
}

// A single blank is the default rule (runs of blanks, tabs and newlines, none at either end); any
// other single character is literal, even "|" or "."; an empty FS gives one field per character;
// longer FS text is a regexp, and its empty matches separate nothing.
TEST(FieldSplitting, FsForms) {
    struct Case {
        const char *name;
        const char *fs;
        const char *record;
        Fields expected;
    } cases[] = {
        {"blanks around", " ", "  a  b  ", {"a", "b"}},
        {"newline is a blank", " ", "a\tb\nc", {"a", "b", "c"}},
        {"comma", ",", "a,,b,", {"a", "", "b", ""}},
        {"empty record", ",", "", {}},
        {"tab keeps blanks", "\t", " a\t\tb", {" a", "", "b"}},
        {"bar is literal", "|", "a|b.c", {"a", "b.c"}},
        {"dot is literal", ".", "a|b.c", {"a|b", "c"}},
        {"every character", "", "abc", {"a", "b", "c"}},
        {"regexp", "[|.]", "a|b.c", {"a", "b", "c"}},
        {"regexp at both ends", ", *", ", a,  b,", {"", "a", "b", ""}},
        {"empty matches separate nothing", "x*", "abxxc", {"ab", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        assign(FS_node, c.fs);
        install(c.record);
        EXPECT_EQ(fields(), c.expected);
    }
    // IGNORECASE also folds a one-character literal FS, so "X" separates like "x".
    ignore_case = true;
    assign(FS_node, "x");
    install("aXbxc");
    EXPECT_EQ(fields(), (Fields{"a", "b", "c"}));
    ignore_case = false;
    assign(FS_node, "x");  // IGNORECASE alone changed: the rule is rebuilt
    install("aXbxc");
    EXPECT_EQ(fields(), (Fields{"aXb", "c"}));
    // In POSIX mode a newline is not a blank for the default rule; FS goes through another value
    // and back so the default rule is made again under the new mode.
    opt_posix = 1;
    assign(FS_node, ",");
    assign(FS_node, " ");
    install("a\nb c");
    EXPECT_EQ(fields(), (Fields{"a\nb", "c"}));
    // The same round trip rebuilds the usual default rule once POSIX mode is off.
    opt_posix = 0;
    assign(FS_node, ",");
    assign(FS_node, " ");
}

TEST(FieldSplitting, LazyAndResumable) {
    install(" one two  three four ");
    // NF stays -1 while the number of fields is still unknown; asking for $2 splits only as far as
    // field 2.
    EXPECT_EQ(NF, -1);
    EXPECT_EQ(text_of(*field_slot(2, nullptr)), "two");
    EXPECT_EQ(fields_split, 2);
    EXPECT_EQ(NF, -1);
    EXPECT_EQ(text_of(*field_slot(4, nullptr)), "four");
    // A field past the end finishes the split and sets NF to 4, yet gives an empty value without
    // making field 7.
    EXPECT_EQ(text_of(*field_slot(7, nullptr)), "");  // past the end: nothing made
    EXPECT_EQ(NF, 4);
    // Fields point into the record.
    Node *record = fields_arr[0];
    Node *f1 = *field_slot(1, nullptr);
    EXPECT_GE(f1->stptr, record->stptr);
    EXPECT_LT(f1->stptr, record->stptr + record->str_len);
    EXPECT_TRUE(f1->flags & FIELD);
    EXPECT_TRUE(f1->flags & MAYBE_NUM);
}

TEST(FieldSplitting, NoAllocationPerRecordOnceGrown) {
    install("a b c d");
    (void)field_count();
    // The first record grew the field table, so 1000 later records of the same size must reuse its
    // nodes and allocate none.
    uint64_t before = nodes_allocated();
    for (int i = 0; i < 1000; i++) {
        install("w x y z");
        EXPECT_EQ(text_of(*field_slot(3, nullptr)), "y");
    }
    EXPECT_EQ(nodes_allocated(), before);
}

TEST(FieldAssignment, NfAndFieldsRebuildRecord) {
    AssignHook hook;
    install("a b c");
    (void)field_count();
    // Lowering NF drops fields and $0 is rebuilt with OFS: "a b c" becomes "a b".
    assign_number(NF_node, 2);
    EXPECT_EQ(text_of(*field_slot(0, nullptr)), "a b");
    assign_number(NF_node, 5);
    // Raising NF to 5 adds three empty fields joined by single blanks: "a", "b" and three empties
    // give "a b" plus three blanks.
    EXPECT_EQ(text_of(*field_slot(0, nullptr)), "a b   ");
    // Writing through the slot without calling the hook is enough here: $0 is rebuilt when it is
    // next read, giving "a b  x ".
    Node **slot = field_slot(4, &hook);
    release_node(*slot);
    *slot = make_str_node("x", 1, 0);
    EXPECT_EQ(field_count(), 5);
    EXPECT_EQ(text_of(*field_slot(0, nullptr)), "a b  x ");

    install("a b c");
    slot = field_slot(5, &hook);
    release_node(*slot);
    *slot = make_str_node("x", 1, 0);
    // Writing $5 into a three-field record extends NF to 5.
    EXPECT_EQ(NF, 5);
    assign(OFS_node, "-");
    // OFS was changed after $5 was written yet is used, so $0 is built only when read: "a", "b",
    // "c", "", "x" give "a-b-c--x".
    EXPECT_EQ(text_of(*field_slot(0, nullptr)), "a-b-c--x");
    EXPECT_EQ(text_of(*field_slot(5, nullptr)), "x");
    EXPECT_EQ(text_of(*field_slot(2, nullptr)), "b");
    assign(OFS_node, " ");

    // Assigning $0 re-splits it.
    slot = field_slot(0, &hook);
    // For $0 the slot comes with resplit_record as its hook, which the writer must call after
    // storing the new text.
    EXPECT_EQ(hook, resplit_record);
    release_node(*slot);
    *slot = make_str_node("p q", 3, 0);
    hook();
    EXPECT_EQ(fields(), (Fields{"p", "q"}));
}

TEST(FieldAssignment, NewFsAppliesFromTheNextRecord) {
    install("a:b c:d");
    // Reading $1 before FS changes fixes the split rule for this record.
    EXPECT_EQ(text_of(*field_slot(1, nullptr)), "a:b");
    assign(FS_node, ":");
    // The rest of the same record is still split by blanks under the old rule; only the next
    // record uses ":".
    EXPECT_EQ(fields(), (Fields{"a:b", "c:d"}));
    install("a:b c:d");
    EXPECT_EQ(fields(), (Fields{"a", "b c", "d"}));
    // Puts back the default rule and installs a record split by it, so later tests start from the
    // default.
    assign(FS_node, " ");
    install("x y");
}

TEST(FieldWidths, CutsAndStopsAtTheLastWidth) {
    // Widths cut fixed fields: extra bytes are dropped ("fg"), a short last field keeps what is
    // left ("c"), a missing one is empty, and an empty record has none.
    assign(FIELDWIDTHS_node, "2 3");
    struct Case {
        const char *record;
        Fields expected;
    } cases[] = {{"abcdefg", {"ab", "cde"}}, {"abc", {"ab", "c"}}, {"ab", {"ab", ""}}, {"", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        install(c.record);
        // $1 is read first so width splitting is checked both lazily and after a full split.
        EXPECT_EQ(text_of(*field_slot(1, nullptr)), c.expected.empty() ? "" : c.expected[0]);
        EXPECT_EQ(fields(), c.expected);
    }
    // With a comma in the list only the first width, 2, takes effect, so "abcdef" gives the single
    // field "ab".
    assign(FIELDWIDTHS_node, "2,3");
    install("abcdef");
    EXPECT_EQ(fields(), (Fields{"ab"}));
    // Assigning FS turns width mode off and splitting goes back to FS.
    assign(FS_node, " ");
    EXPECT_FALSE(fields_by_widths());
    install("abc def");
    EXPECT_EQ(fields(), (Fields{"abc", "def"}));
}

// split(string, array, separator) through the routine the parser calls.
long call_split(const char *string, Node *array, Node *sep) {
    // The argument list is a chain of expression-list cells, each holding one argument in left and
    // the next cell in right: string, array, separator. The string is marked PERM like a constant.
    Node *s = make_str_node(string, std::strlen(string), 0);
    s->flags |= PERM;
    Node *c3 = newnode(Node_expression_list);
    c3->left = sep;
    Node *c2 = newnode(Node_expression_list);
    c2->left = array;
    c2->right = c3;
    Node *c1 = newnode(Node_expression_list);
    c1->left = s;
    c1->right = c2;
    // The result is a number node holding the element count; it is converted and then released.
    Node *r = do_split(c1);
    long n = static_cast<long>(to_number(r));
    free_temp(r);
    return n;
}

Node *separator(const char *text, uint8_t flags) {
    // A separator as an uncompiled regexp node; flags 0 makes it a dynamic separator given as
    // text.
    Node *sep = newnode(Node_regex);
    sep->regex_expr = make_str_node(text, std::strlen(text), 0);
    sep->regex_expr->flags |= PERM;
    sep->regex_flags = flags;
    return sep;
}

// Looks up element k by a temporary numeric index.
std::string element(Node *array, long k) { return text_of(*array_lookup(array, temp_number(static_cast<double>(k)))); }

TEST(Split, SeparatorForms) {
    Node *arr = newnode(Node_var);
    arr->value = null_value;
    // A separator with REGEX_FS_DEFAULT reads its rule from FS itself, so the current FS (a blank)
    // splits "a b  c" into 3 elements.
    Node *fs_default = newnode(Node_regex);
    fs_default->regex_expr = FS_node;
    fs_default->regex_flags = REGEX_FS_DEFAULT;
    EXPECT_EQ(call_split("a b  c", arr, fs_default), 3);
    EXPECT_EQ(arr->type, Node_var_array);
    EXPECT_EQ(element(arr, 3), "c");
    EXPECT_EQ(call_split("abc", arr, separator("", 0)), 3);
    EXPECT_EQ(element(arr, 2), "b");
    EXPECT_EQ(call_split("a:b:", arr, separator(":", 0)), 3);
    EXPECT_EQ(element(arr, 3), "");
    EXPECT_EQ(call_split(" x  y ", arr, separator(" ", 0)), 2);
    // A regexp constant carries its compiled pattern and a count of 1, as the parser would set it.
    Node *digits = separator("[0-9]+", REGEX_CONST);
    digits->regex_compiled = make_regexp("[0-9]+", 6, 0, 1);
    digits->regex_count = 1;
    EXPECT_EQ(call_split("a1b22c", arr, digits), 3);
    EXPECT_EQ(element(arr, 2), "b");
    // With /./ every character separates, so "ab" gives three empty elements.
    Node *one = separator(".", REGEX_CONST);  // a one-character regexp constant is a regexp
    one->regex_compiled = make_regexp(".", 1, 0, 1);
    one->regex_count = 1;
    EXPECT_EQ(call_split("ab", arr, one), 3);
    // Splitting an empty string gives 0 and leaves the array with no elements.
    EXPECT_EQ(call_split("", arr, separator(":", 0)), 0);
    EXPECT_EQ(arr->table_size, 0u);
}

}  // namespace
}  // namespace doro
