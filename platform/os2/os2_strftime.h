// The OS/2 build's own time formatter: strftime with fixed English names, the
// ISO 8601 week conversions and the zone state of the run-time library.  The
// OS/2 platform layer hands it to the strftime built-in; nothing else calls
// it.  It knows nothing of the interpreter: bytes in, a count out.
//
// Tested by tests/unit/os2_strftime_test.cc.
#pragma once

#include <cstddef>
#include <ctime>

namespace doro {

// Each conversion is made in a scratch buffer of this size before it is
// appended: the longest fixed expansion ("%c") needs 24 bytes plus a year,
// and zone names are cut to fit.
constexpr size_t STRFTIME_SCRATCH_SIZE = 100;

// Formats `tp` by `format` into `buffer`, which holds `maxsize` bytes.
// Returns the number of bytes placed, not counting the terminating NUL, or 0
// when the result does not fit (the caller retries with a larger buffer) or
// an argument is missing (null pointer or maxsize 0: nothing is written).
// The first call runs the run time's time-zone set-up (tzset); %z and %Z read
// the zone state (timezone, daylight, tzname) at every call.
size_t os2_strftime(char *buffer, size_t maxsize, const char *format, const struct tm *tp);

}  // namespace doro
