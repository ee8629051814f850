// Command-line option scanner.
//
// One call returns one option. A cluster of letters (`-vx=1`, `-xf prog`) is
// taken one letter per call: `opt_resume` points at the next letter while
// more follow, and `opt_index` moves past the argument as soon as its last
// letter is taken, so after any call `opt_index` indexes the first argument
// not yet used. Long options are looked up the same way after `--` and after
// `-W`: an exact name wins wherever its row stands, otherwise exactly one row
// may begin with the given name; a second such row makes it ambiguous, even
// when both rows do the same thing.
//
// Depends on the C library only. Tested by tests/unit/options_test.cc.
#include "driver/options.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace doro {

int opt_index = 1;
char *opt_arg = nullptr;
int opt_error_char = 0;
int opt_messages = 0;

static char *opt_resume = nullptr;    // next letter of the current cluster, or null
static bool initialised = false;      // first call done?
static bool posixly_correct = false;  // POSIXLY_CORRECT was set at the first call

// Results of `find_long_option` that are not row numbers.
constexpr int NO_ROW = -1;
constexpr int AMBIGUOUS = -2;

// Writes one diagnostic to standard error when messages are enabled.
[[gnu::format(printf, 1, 2)]] static void scanner_message(const char *format, ...) {
    if (opt_messages == 0)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// Returns the row whose name is the `length` bytes at `name`, else the one
// row whose name begins with them, else NO_ROW, or AMBIGUOUS when two or
// more rows begin with them and none equals them.
static int find_long_option(const LongOption *long_options, const char *name, size_t length) {
    int found = NO_ROW;
    for (int row = 0; long_options[row].name != nullptr; ++row) {
        const char *row_name = long_options[row].name;
        if (std::strncmp(row_name, name, length) != 0)
            continue;
        if (row_name[length] == '\0')  // exact: wins over any candidate
            return row;
        found = found == NO_ROW ? row : AMBIGUOUS;
    }
    return found;
}

// Looks up and acts on a long option. `text` is what follows `--`, or the
// argument of `-W` when `w_letter` is that letter (0 for the `--` form);
// `written` is the option as the missing-argument and ambiguity messages
// quote it. `opt_index` already indexes the argument after the option.
static int long_option(int argc, char *const *argv, char *text, const char *written,
                const LongOption *long_options, int *long_index, int w_letter) {
    char *equals = std::strchr(text, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - text) : std::strlen(text);
    int row = find_long_option(long_options, text, length);
    if (row == AMBIGUOUS) {
        if (w_letter != 0)
            scanner_message("%s: option `-W %s' is ambiguous\n", argv[0], written);
        else
            scanner_message("%s: option `%s' is ambiguous\n", argv[0], written);
        opt_error_char = 0;
        return '?';
    }
    if (row == NO_ROW) {
        if (w_letter != 0) {  // the caller reports it and goes on
            opt_arg = text;
            return w_letter;
        }
        scanner_message("%s: unrecognized option `--%.*s'\n", argv[0], static_cast<int>(length), text);
        opt_error_char = 0;
        return '?';
    }

    const LongOption &option = long_options[row];
    if (equals != nullptr) {
        if (option.takes_arg == 0) {
            if (w_letter != 0)
                scanner_message("%s: option `-W %s' doesn't allow an argument\n", argv[0], option.name);
            else
                scanner_message("%s: option `--%s' doesn't allow an argument\n", argv[0], option.name);
            opt_error_char = option.value;
            return '?';
        }
        opt_arg = equals + 1;
    } else if (option.takes_arg != 0) {
        if (opt_index >= argc) {
            scanner_message("%s: option `%s' requires an argument\n", argv[0], written);
            opt_error_char = option.value;
            return '?';
        }
        opt_arg = argv[opt_index++];
    }

    if (long_index != nullptr)
        *long_index = row;
    if (option.set_flag != nullptr) {
        *option.set_flag = option.value;
        return 0;
    }
    return option.value;
}

int next_option(int argc, char *const *argv, const char *option_string,
                const LongOption *long_options, int *long_index) {
    if (!initialised) {
        initialised = true;
        opt_index = 1;
        posixly_correct = std::getenv("POSIXLY_CORRECT") != nullptr;
    }
    if (*option_string == '+')
        ++option_string;
    opt_arg = nullptr;

    if (opt_resume == nullptr) {  // at the start of an argument
        if (opt_index >= argc)
            return -1;
        char *argument = argv[opt_index];
        if (std::strcmp(argument, "--") == 0) {
            ++opt_index;
            return -1;
        }
        if (argument[0] != '-' || argument[1] == '\0')  // an operand, or `-` for standard input
            return -1;
        if (argument[1] == '-') {
            ++opt_index;
            return long_option(argc, argv, argument + 2, argument, long_options, long_index, 0);
        }
        opt_resume = argument + 1;
    }

    int c = static_cast<unsigned char>(*opt_resume++);
    if (*opt_resume == '\0') {  // last letter of the argument?
        opt_resume = nullptr;
        ++opt_index;
    }
    // ':' and ';' only describe the letter before them.
    const char *entry = c == ':' || c == ';' ? nullptr : std::strchr(option_string, c);
    if (entry == nullptr) {
        if (posixly_correct)
            scanner_message("%s: illegal option -- %c\n", argv[0], c);
        else
            scanner_message("%s: invalid option -- %c\n", argv[0], c);
        opt_error_char = c;
        return '?';
    }
    if (entry[1] != ':' && entry[1] != ';')
        return c;

    char *argument;
    if (opt_resume != nullptr) {  // attached: `-fprog`, `-Wlint`
        argument = opt_resume;
        opt_resume = nullptr;
        ++opt_index;
    } else if (opt_index < argc) {
        argument = argv[opt_index++];
    } else {
        scanner_message("%s: option requires an argument -- %c\n", argv[0], c);
        opt_error_char = c;
        return '?';
    }
    if (entry[1] == ';')
        return long_option(argc, argv, argument, argument, long_options, long_index, c);
    opt_arg = argument;
    return c;
}

void reset_option_scanner() {
    opt_index = 1;
    opt_arg = nullptr;
    opt_error_char = 0;
    opt_messages = 0;
    opt_resume = nullptr;
    initialised = false;
    posixly_correct = false;
}

}  // namespace doro
