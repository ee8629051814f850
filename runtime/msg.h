// Diagnostics: every warning, error and fatal message in one shape --
// program name, source position, current FILENAME and FNR, the prefix, the
// text.  Standard output is flushed first so messages follow the output
// produced before them.  Fatal messages end the process with status 2.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace doro {

// Name used at the head of every message and in the usage text.
extern const char *program_name;
// Where the statement being parsed or executed came from: the program file,
// or none for command-line text; line 0 when unknown.
extern const char *cur_source_name;
extern int cur_source_line;

void warning_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void error_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void plain_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same for a text of `length` bytes, NUL bytes included.
void plain_message_bytes(const char *text, size_t length);
void emit_message(const char *prefix, const char *format, va_list args);

// Records where in doro an internal diagnostic was raised (kept for
// debugging, never printed).
void set_location(const char *file, int line);

// Fatal "internal error line %d, file: %s" naming doro's own position.
[[noreturn]] void internal_error(const char *file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace doro
