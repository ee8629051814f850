// Diagnostics: the one message shape.
#include "runtime/msg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/state.h"
#include "values/node.h"

namespace doro {

// Formats every diagnostic through emit_header, which writes the program name, the source position
// and, while a record is current, FILENAME and FNR ahead of the caller's prefix. The warning,
// error, fatal and plain wrappers only pick the prefix and forward their va_list to emit_message.
// fatal_message and internal_error never return.
const char *program_name = "doro";
const char *cur_source_name;
int cur_source_line;

static const char *location_file;
static int location_line;

void set_location(const char *file, int line) {
    location_file = file;
    location_line = line;
}

// "doro: FILE:LINE: (FILENAME=... FNR=...) PREFIX", as the position allows.
static void emit_header(const char *prefix) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program_name);
    // The position is printed only when a source line is known; a null source name with a nonzero
    // line prints as command-line text, e.g. "doro: cmd. line:3: ".
    if (cur_source_line != 0) {
        if (cur_source_name != nullptr)
            std::fprintf(stderr, "%s:", cur_source_name);
        else
            std::fputs("cmd. line:", stderr);
        std::fprintf(stderr, "%d: ", cur_source_line);
    }
    // An FNR above zero means a record has been read from the current file; the FILENAME part is
    // left out unless its value holds a string.
    if (FNR > 0) {
        std::fputc('(', stderr);
        Node *name = FILENAME_node != nullptr ? FILENAME_node->value : nullptr;
        if (name != nullptr && (name->flags & STR)) {
            std::fputs("FILENAME=", stderr);
            // fwrite with str_len writes the whole name, NUL bytes included, where fputs would
            // stop at the first NUL.
            std::fwrite(name->stptr, 1, name->str_len, stderr);
            std::fputc(' ', stderr);
        }
        std::fprintf(stderr, "FNR=%ld) ", FNR);
    }
    std::fputs(prefix, stderr);
}

void emit_message(const char *prefix, const char *format, va_list args) {
    emit_header(prefix);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void plain_message_bytes(const char *text, size_t length) {
    // The header has no prefix, and the text is written raw rather than through a format, so NUL
    // bytes and percent signs reach stderr as they are.
    emit_header("");
    std::fwrite(text, 1, length, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void warning_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    emit_message("warning: ", format, args);
    va_end(args);
}

void error_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    emit_message("error: ", format, args);
    va_end(args);
}

void fatal_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    emit_message("fatal: ", format, args);
    va_end(args);
    std::exit(2);
}

void plain_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    emit_message("", format, args);
    va_end(args);
}

void internal_error(const char *file, int line) {
    set_location(file, line);
#ifdef DORO_TEST_BUILD
    // The test build aborts, so that no test or fuzzer can take a fault of
    // doro's own for an ordinary fatal error.
    std::fprintf(stderr, "%s: fatal: internal error line %d, file: %s\n", program_name, line, file);
    std::abort();
#else
    fatal_message("internal error line %d, file: %s", line, file);
#endif
}

}  // namespace doro
