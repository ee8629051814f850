// Start-up and run: signal traps, the built-in variables, the options, the
// program sources, ARGV and ENVIRON, parsing, then the run itself.
#include "driver/main.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/options.h"
#include "driver/vars.h"
#include "interp/eval.h"
#include "interp/exec.h"
#include "io/getline.h"
#include "io/io.h"
#include "parser/lexer.h"
#include "parser/symbol.h"
#include "parser/tree.h"
#include "platform/platform.h"
#include "records/field.h"
#include "records/record.h"
#include "regex/re.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {

// The stored version text; the leading "@(#)" is skipped at start-up.
static const char *version_string = "@(#)Veza Awk 3.0";
constexpr int PATCHLEVEL = 6;

// Letters followed by ':' take an argument; the leading '+' and "W;" follow getopt_long
// conventions, so -W name stands for --name as the usage text shows.
static const char option_string[] = "+F:f:v:W;m:";

// Values returned by long options that do not set a flag.
enum : int32_t {
    // None of these letters is in option_string, so next_option returns them only for the long
    // options.
    LONG_LICENCE = 'C',
    LONG_SOURCE = 's',
    LONG_VERSION = 'V',
    LONG_USAGE = 'u',
};

// ORDER LONGOPT: the table order is the search order of the scanner.
static const LongOption long_options[] = {
    {"compat", 0, &opt_traditional, 1},
    {"traditional", 0, &opt_traditional, 1},
    {"lint", 0, &opt_lint, 1},
    {"lint-old", 0, &opt_lint_old, 1},
    {"posix", 0, &opt_posix, 1},
    {"nostalgia", 0, &opt_nostalgia, 1},
    {"copyleft", 0, nullptr, LONG_LICENCE},
    {"copyright", 0, nullptr, LONG_LICENCE},
    {"field-separator", 1, nullptr, 'F'},
    {"file", 1, nullptr, 'f'},
    {"re-interval", 0, &opt_intervals, 1},
    {"source", 1, nullptr, LONG_SOURCE},
    {"assign", 1, nullptr, 'v'},
    {"version", 0, nullptr, LONG_VERSION},
    {"usage", 0, nullptr, LONG_USAGE},
    {"help", 0, nullptr, LONG_USAGE},
    {"csv", 0, &opt_csv, 1},
    {nullptr, 0, nullptr, 0},
};

// ===========================================================================
// Usage, version and licence
// ===========================================================================

[[noreturn]] void print_usage(int status, FILE *stream) {
    static const char *const lines[] = {
        "POSIX options:\t\tVeza long options:\n",
        "\t-f progfile\t\t--file=progfile\n",
        "\t-F fs\t\t\t--field-separator=fs\n",
        "\t-v var=val\t\t--assign=var=val\n",
        "\t-m[fr] val\n",
        "\t-W compat\t\t--compat\n",
        "\t-W copyleft\t\t--copyleft\n",
        "\t-W copyright\t\t--copyright\n",
        "\t-W help\t\t\t--help\n",
        "\t-W lint\t\t\t--lint\n",
        "\t-W lint-old\t\t--lint-old\n",
        "\t-W posix\t\t--posix\n",
        "\t-W re-interval\t\t--re-interval\n",
        "\t-W source=program-text\t--source=program-text\n",
        "\t-W traditional\t\t--traditional\n",
        "\t-W usage\t\t--usage\n",
        "\t-W version\t\t--version\n",
        "\nTo report bugs, see node `Bugs' in `doro.info', which\n",
        "is section `Reporting Problems and Bugs' in the\n",
        "printed version.\n",
    };
    const char *opts = " [POSIX or Veza style options]";
    // The quotes come in as %c, giving a second line such as `doro [POSIX or Veza style options]
    // [--] "program" file ...`.
    std::fprintf(stream, "Usage: %s%s%s file ...\n\t%s%s [--] %cprogram%c file ...\n", program_name, opts,
                 " -f progfile [--]", program_name, opts, '"', '"');
    for (const char *line : lines) std::fputs(line, stream);
    std::fflush(stream);
    std::exit(status);
}

[[noreturn]] void print_licence() {
    static const char notice[] =
        "Copyright (c) 2026 The doro developers.\n"
        "\n"
        "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
        "of this software and associated documentation files (the \"Software\"), to deal\n"
        "in the Software without restriction, including without limitation the rights\n"
        "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
        "copies of the Software, and to permit persons to whom the Software is\n"
        "furnished to do so, subject to the following conditions.\n"
        "\n"
        "The above copyright notice and this permission notice shall be included in all\n"
        "copies or substantial portions of the Software.\n"
        "\n"
        "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
        "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
        "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  See the file LICENSE\n"
        "that comes with doro for the whole text.\n";
    std::fputs(notice, stdout);
    std::fflush(stdout);
    std::exit(0);
}

[[noreturn]] void print_version() {
    // The "@(#)" prefix has been stripped by then, so this prints "Veza Awk 3.0.6"; print_licence
    // then ends the run with status 0.
    std::printf("%s.%d\n", version_string, PATCHLEVEL);
    print_licence();
}

// ===========================================================================
// Signals
// ===========================================================================

extern "C" void signal_trap(int sig) {
    // Only SIGFPE and SIGSEGV are trapped by install_signal_traps; any other signal reaching here
    // is reported as an internal error.
    if (sig == SIGFPE) fatal_message("floating point exception");
    if (sig == SIGSEGV) {
        plain_message("fatal error: internal error");
        std::abort();
    }
    internal_error();
}

static void option_assign(char *text) {
    if (command_line_assign(text)) return;
    std::fprintf(stderr, "%s: `%s' argument to `-v' not in `var=value' form\n", program_name, text);
    // Ends the process with status 1, so a bad -v stops start-up.
    print_usage(1, stderr);
}

static void set_FS_from_option(const char *text) {
    const char *fs = text;
    // Only the exact text "t" is special: under --traditional without --posix FS becomes a tab,
    // otherwise FS is the letter t.
    if (std::strcmp(text, "t") == 0) {
        if (opt_lint) warning_message("-Ft does not set FS to tab in POSIX awk");
        if (opt_traditional && !opt_posix) fs = "\t";
    }
    AssignHook hook;
    Node **slot = lhs_slot(FS_node, &hook);
    store_value(slot, make_str_node(fs, std::strlen(fs), SCAN_ESCAPES), hook);
}

// ===========================================================================
// Start-up
// ===========================================================================

static void add_source(int kind, char *text) {
    // srcfiles_last starts at -1, so the first source lands in slot 0; srcfiles has one slot per
    // command-line word.
    srcfiles[++srcfiles_last] = SourceEntry{kind, text};
}

static void skip_leading_blanks(char **text) {
    while (**text == ' ' || **text == '\t' || **text == '\n') (*text)++;
}

// The interpreter recurses for every function call and every level of an
// expression, so it runs on a stack of its own, reserved (not committed)
// at start-up.  A call level of `return n ? 1 + f(n - 1) : 0` takes about
// 230 bytes, so a million levels fit with room to spare, and a runaway
// recursion reaches the limit in a second or two.  The sanitizer build's
// frames are larger: its stack is too.
#ifdef DORO_SANITIZE
constexpr size_t INTERPRETER_STACK_SIZE = size_t{1} << 30;
#else
// 384 MiB is 402,653,184 bytes, about 1.75 million call levels at 230 bytes each.
constexpr size_t INTERPRETER_STACK_SIZE = size_t{384} << 20;
#endif

// Its address goes to run_with_stack, and run_main reads it once running on the new stack.
static size_t stack_granted;

static void install_signal_traps() {
    struct sigaction action {};
    action.sa_handler = signal_trap;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    // The stack may be what ran out: the trap runs on a stack of its own.
    install_fault_stack();
    action.sa_flags = SA_ONSTACK;
    sigaction(SIGSEGV, &action, nullptr);
}

// Declared ahead because main_program passes it to run_with_stack.
static int run_main(int argc, char **argv);

int main_program(int argc, char **argv) {
    run_with_stack(INTERPRETER_STACK_SIZE, &stack_granted, run_main, argc, argv);
    std::abort();  // the run ends the process
}

static int run_main(int argc, char **argv) {
    install_signal_traps();
    set_call_stack_room(stack_granted);

    // argv[0] can be null when argc is 0; "doro" is then used so messages still have a name.
    program_name = derive_program_name(argv[0] != nullptr ? argv[0] : const_cast<char *>("doro"));
    if (argv[0] != nullptr) argv[0] = const_cast<char *>(program_name);
    // May change argc and argv, so it runs before the argument count is checked.
    platform_arg_fixup(&argc, &argv);
    if (std::strncmp(version_string, "@(#)", 4) == 0) version_string += 4;
    if (argc < 2) print_usage(1, stderr);

    // Values, the built-in variables and the fields must exist before option parsing, because -F
    // writes FS_node and -v stores variables.
    init_values();
    // Filling ENVIRON is deferred until the name is first met.
    environ_loader = load_ENVIRON;
    print_statement = do_print;
    printf_statement = do_printf;
    getline_expression = do_getline;
    // Selects the default regex syntax now; it is selected again below if an option changes it.
    regexp_select_syntax();
    create_builtin_vars();
    init_fields();

    srcfiles = static_cast<SourceEntry *>(std::calloc(static_cast<size_t>(argc), sizeof(SourceEntry)));
    if (srcfiles == nullptr) memory_fatal("main", "srcfiles");
    srcfiles_last = -1;

    bool stopped_early = false;
    // Messages from the scanner stay off until --posix is seen; from then on it reports bad
    // options itself.
    opt_messages = 0;
    for (;;) {
        // Kept so an unrecognized option can be rewound and treated as the first operand.
        int before = opt_index;
        int c = next_option(argc, argv, option_string, long_options, nullptr);
        if (c == -1) break;
        if (opt_posix) opt_messages = 1;
        switch (c) {
        case 'F':
            set_FS_from_option(opt_arg);
            break;
        case 'f': {
            char *name = opt_arg;
            skip_leading_blanks(&name);
            // An argument that is empty or blank takes the next word: -f '' prog.awk reads
            // prog.awk.
            if (*name == '\0' && opt_index < argc) name = argv[opt_index++];
            add_source(SOURCE_PATH, name);
            break;
        }
        case LONG_SOURCE:
            // An empty --source adds no source, so a later operand may still become the program
            // text.
            if (*opt_arg == '\0')
                warning_message("empty argument to --source ignored");
            else
                add_source(SOURCE_TEXT, opt_arg);
            break;
        case 'v':
            option_assign(opt_arg);
            break;
        case 'm':
            if (opt_lint) warning_message("-m[fr] option irrelevant in doro");
            if (opt_arg[0] != 'r' && opt_arg[0] != 'f') warning_message("-m option usage: `-m[fr] nnn'");
            // "-mf 100" gives the value "f" alone, so the next word 100 is skipped too; "-mf100"
            // keeps it in the same word and skips nothing.
            if (opt_arg[0] != '\0' && opt_arg[1] == '\0' && opt_index < argc) opt_index++;
            break;
        case 'W':
            std::fprintf(stderr, "%s: option `-W %s' unrecognized, ignored\n", program_name, opt_arg);
            break;
        case 0:
            // A long option with a flag pointer stored its value there.
            break;  // a flag was set
        // No break is needed: these calls end the process.
        case LONG_LICENCE:
            print_licence();
        case LONG_VERSION:
            print_version();
        case LONG_USAGE:
            print_usage(0, stdout);
        case '?':
        default:
            if (opt_posix) break;  // the scanner reported it
            // A letter that takes an argument means the argument was missing, which is reported
            // while parsing goes on; anything else stops parsing and leaves that word as an
            // operand, so doro -f p.awk -x data gives ARGV[1] "-x".
            if (opt_error_char == 0 || std::strchr("FfvWm", opt_error_char) == nullptr) {
                opt_index = before;
                stopped_early = true;
                break;
            }
            std::fprintf(stderr, "%s: option requires an argument -- %c\n", program_name, opt_error_char);
            break;
        }
        if (stopped_early) break;
    }

    if (opt_nostalgia) {
        std::fputs("awk: bailing out near line 1\n", stderr);
        std::abort();
    }
    // The variable only turns --posix on and never off.
    if (!opt_posix && std::getenv("POSIXLY_CORRECT") != nullptr) {
        opt_posix = 1;
        if (opt_lint) warning_message("environment variable `POSIXLY_CORRECT' set: turning on --posix");
    }
    if (opt_posix) {
        if (opt_traditional) warning_message("--posix overrides --traditional");
        // --posix implies --traditional.
        opt_traditional = 1;
    }
    // These options change regex syntax and record or field splitting, so the set-up done earlier
    // with the defaults is redone; FIELDWIDTHS is reapplied when fields are split by widths.
    if (opt_traditional || opt_posix || opt_intervals || opt_csv) {
        regexp_select_syntax();
        update_RS();
        update_FS();
        if (fields_by_widths()) set_FIELDWIDTHS();
    }
    init_output();

    if (srcfiles_last < 0) {
        // Without -f or --source the first operand is the program text; if none is left, or an
        // unknown option stopped parsing, usage ends the run with status 1.
        if (opt_index >= argc || stopped_early) print_usage(1, stderr);
        add_source(SOURCE_TEXT, argv[opt_index++]);
    }
    // ARGV[0] is the derived program name, not argv[0] as typed.
    build_ARGV(opt_index, argc, program_name, argv);
    // From here on, name=value operands are handed to command_line_assign.
    operand_assign = command_line_assign;

    tokexpand();
    // A parse failure or any error counted while parsing ends the run with status 1 before BEGIN
    // runs.
    if (parse_program() != 0 || error_count != 0) std::exit(1);
    if (opt_lint && begin_rules == nullptr && main_rules == nullptr && end_rules == nullptr)
        warning_message("no program");
    // run_program does not return, so run_main never reaches its end.
    run_program();
}

}  // namespace doro
