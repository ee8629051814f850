// Numeric, time and system built-ins: exp, log, sqrt, int, atan2, sin,
// cos, rand, srand, systime, strftime and system.
//
// The math warnings are ordinary warnings, given each time.  The random
// generator is builtins/random.h's, so a seed gives the same sequence on
// every build; time formatting and commands go through the platform layer.
//
// Tested by tests/e2e/builtins.t.
#include "builtins/builtin.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "builtins/arguments.h"
#include "builtins/random.h"
#include "interp/eval.h"
#include "io/io.h"
#include "platform/platform.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

// The numeric value of an argument tree.
static double number_arg(Node *tree) {
    Node *v = tree_eval(tree);
    double x = to_number(v);
    free_temp(v);
    return x;
}

// ===========================================================================
// Mathematical functions
// ===========================================================================

Node *do_exp(Node *args) {
    double x = number_arg(args->left);
    errno = 0;
    double r = std::exp(x);
    if (errno == ERANGE) warning_message("exp argument %g is out of range", x);
    return temp_number(r);
}

Node *do_log(Node *args) {
    double x = number_arg(args->left);
    if (x < 0) warning_message("log called with negative argument %g", x);
    return temp_number(std::log(x));
}

Node *do_sqrt(Node *args) {
    double x = number_arg(args->left);
    if (x < 0) warning_message("sqrt called with negative argument %g", x);
    return temp_number(std::sqrt(x));
}

Node *do_int(Node *args) { return temp_number(std::trunc(number_arg(args->left))); }

Node *do_atan2(Node *args) {
    double y = number_arg(args->left);
    double x = number_arg(args->right->left);
    return temp_number(std::atan2(y, x));
}

Node *do_sin(Node *args) { return temp_number(std::sin(number_arg(args->left))); }

Node *do_cos(Node *args) { return temp_number(std::cos(number_arg(args->left))); }

// ===========================================================================
// rand and srand
// ===========================================================================

// The time of day in seconds since the epoch, as an unsigned 32-bit count.
static uint32_t time_of_day() { return static_cast<uint32_t>(std::time(nullptr)); }

// The seed of the last srand (1 before any).  The generator keeps it too;
// this copy lets srand take the previous seed before its argument is
// evaluated, as the argument may call srand itself.  do_srand is the
// generator's only reseeder, so the two never differ.
static double last_seed = 1;

Node *do_rand(Node *) { return temp_number(rand_value()); }

Node *do_srand(Node *args) {
    double previous = last_seed;
    int32_t seed = args != nullptr ? double_to_int32(number_arg(args->left))
                                   : static_cast<int32_t>(time_of_day());
    (void)srand_value(true, seed);
    last_seed = seed;
    return temp_number(previous);
}

// ===========================================================================
// Time
// ===========================================================================

Node *do_systime(Node *) { return temp_number(time_of_day()); }

// The first formatting buffer; enlargements are allocated.
constexpr size_t STRFTIME_BUFFER = 16384;
// An empty result from a buffer this many times the format's length is
// taken as really empty (some formats, "%p" in some locales, make nothing).
constexpr size_t STRFTIME_RETRY_FACTOR = 1024;

// Formats `when` (seconds) by the NUL-terminated `format` of `format_len`
// bytes in local time; a TEMP string.
static Node *format_time(const char *format, size_t format_len, int64_t when) {
    time_t t = static_cast<time_t>(when);
    struct tm tm_buf;
    // A time the C library cannot break down (far outside its years)
    // formats as the empty text.
    if (localtime_r(&t, &tm_buf) == nullptr) return temp_string("", 0);

    char stack_buf[STRFTIME_BUFFER];
    char *bufp = stack_buf;
    size_t size = STRFTIME_BUFFER;
    size_t len;
    for (;;) {
        len = platform_strftime(bufp, size, format, &tm_buf);
        if (len > 0 || size >= STRFTIME_RETRY_FACTOR * format_len) break;
        size *= 2;
        if (bufp == stack_buf)
            bufp = static_cast<char *>(checked_malloc(size, "do_strftime", "bufp"));
        else
            bufp = static_cast<char *>(checked_realloc(bufp, size, "do_strftime", "bufp"));
    }
    Node *r = temp_string(bufp, len);
    if (bufp != stack_buf) std::free(bufp);
    return r;
}

// strftime([format [, time]]): the time (default now) in local time by the
// format (default "%a %b %d %H:%M:%S %Z %Y").
Node *do_strftime(Node *args) {
    static const char default_format[] = "%a %b %d %H:%M:%S %Z %Y";
    if (args == nullptr) return format_time(default_format, sizeof default_format - 1, time_of_day());

    HeldValue f = eval_held(args->left, args->right);
    Node *format = to_string(f.value);
    if (format->str_len == 0) {
        if (opt_lint) warning_message("strftime called with empty format string");
        release_held(f);
        return temp_string("", 0);
    }
    int64_t when = args->right != nullptr ? double_to_int64(number_arg(args->right->left))
                                          : static_cast<int64_t>(time_of_day());
    // A field's text is followed by the rest of the record: end it here.
    char saved = format->stptr[format->str_len];
    format->stptr[format->str_len] = '\0';
    Node *r = format_time(format->stptr, format->str_len, when);
    format->stptr[format->str_len] = saved;
    release_held(f);
    return r;
}

// ===========================================================================
// system
// ===========================================================================

// system(command): runs the command after all output so far is flushed;
// the result is the exit code in bits 8-15 of the status.  The empty
// command runs nothing (and still flushes: `system("")` is the idiom).
Node *do_system(Node *args) {
    Node *v = tree_eval(args->left);
    Node *cmd = to_string(v);
    (void)flush_all_output();
    double status = 0;
    if (cmd->str_len > 0) {
        char saved = cmd->stptr[cmd->str_len];
        cmd->stptr[cmd->str_len] = '\0';
        status = (run_command(cmd->stptr) & 0xff00) >> 8;
        cmd->stptr[cmd->str_len] = saved;
    }
    free_temp(v);
    return temp_number(status);
}

}  // namespace doro
