// Time formatting of the OS/2 build: a strftime of its own, so that the
// conversions, names and week rules are the same whatever the run time offers.
//
// Every conversion is first made in a 100-byte scratch buffer and then
// appended.  The rules for what fits are deliberately strict and are relied
// on by the caller's retry loop:
//   - a format without '%' whose length plus one reaches maxsize is refused
//     at once, even though its bytes alone would fit;
//   - ordinary bytes are copied while the output is before the last byte;
//   - a non-empty conversion text must end strictly before the last byte,
//     else the whole call gives 0;
//   - the result counts only if the whole format was consumed.
// Values feeding a name or a number are clamped into their field's range
// where the conversion says so; %j, %u and the week numbers take the fields
// as they are.  Year arithmetic is done in long long so that no tm_year,
// however large, overflows.

#include "platform/os2/os2_strftime.h"

#include <cstdio>
#include <cstring>

namespace doro {

constexpr const char *abbr_day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char *full_day_names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
constexpr const char *abbr_month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *full_month_names[12] = {"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};
constexpr const char *OUT_OF_RANGE_NAME = "?";

// Set until the first call has run the run time's time-zone set-up.
static bool tz_setup_pending = true;

static int clamp(int lo, int v, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// names[v] for 0 <= v < count, else "?".
static const char *name_of(const char *const *names, int count, int v)
{
    return v >= 0 && v < count ? names[v] : OUT_OF_RANGE_NAME;
}

// The 12-hour clock of %I and %l: 0 becomes 12, 13-23 become 1-11.
static int twelve_hour(int hour)
{
    int h = clamp(0, hour, 23);
    if (h == 0) return 12;
    return h > 12 ? h - 12 : h;
}

// The last two digits of a year, 00-99 for years before 1900 too.
static long long two_digits(long long year) { return (year % 100 + 100) % 100; }

static bool is_leap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Week of the year, weeks starting on Sunday (first 0) or Monday (first 1);
// days before the first such week day are in week 0.
static long long week_number(long long yday, long long wday, int first)
{
    long long w = wday;
    if (first == 1) w = wday == 0 ? 6 : wday - 1;
    long long n = (yday - w + 7) / 7;
    return n < 0 ? 0 : n;
}

// ISO 8601 week: weeks start on Monday and week 1 is the one holding the
// year's first Thursday.  `year` is the full year, `month` 0-11.
static long long iso_week(long long year, int month, int day, long long wday, long long yday)
{
    long long week = week_number(yday, wday, 1);
    long long jan1 = wday - yday % 7;  // week day of 1 January
    if (jan1 < 0) jan1 += 7;
    switch (jan1) {
    case 2:
    case 3:
    case 4:  // Tuesday to Thursday: the days before the first Monday are week 1
        week++;
        break;
    case 5:
    case 6:
    case 0:  // Friday to Sunday: those days are the last week of the year before
        if (week == 0) {
            long long dec31_wday = jan1 == 0 ? 6 : jan1 - 1;
            week = iso_week(year - 1, 11, 31, dec31_wday, 364 + (is_leap(year - 1) ? 1 : 0));
        }
        break;
    default:  // Monday: the weeks are the Monday-based ones
        break;
    }
    if (month == 11) {  // the last days of December may open next year's week 1
        if ((wday == 1 && day >= 29 && day <= 31) || (wday == 2 && (day == 30 || day == 31)) ||
            (wday == 3 && day == 31))
            week = 1;
    }
    return week;
}

static long long full_year(const struct tm *tp) { return tp->tm_year + 1900LL; }

static long long tm_iso_week(const struct tm *tp)
{
    return iso_week(full_year(tp), tp->tm_mon, tp->tm_mday, tp->tm_wday, tp->tm_yday);
}

// The year the ISO week belongs to.
static long long iso_year(const struct tm *tp)
{
    long long week = tm_iso_week(tp);
    if (tp->tm_mon == 11 && week == 1) return full_year(tp) + 1;
    if (tp->tm_mon == 0 && week >= 52) return full_year(tp) - 1;
    return full_year(tp);
}

// %z: the standard-time offset east of UTC as +hhmm or -hhmm.  The daylight
// flag of the time is not applied.
static int zone_offset(char *scratch, long seconds_west)
{
    long long minutes = static_cast<long long>(seconds_west) / -60;
    char sign = '+';
    if (minutes < 0) {
        sign = '-';
        minutes = -minutes;
    }
    return snprintf(scratch, STRFTIME_SCRATCH_SIZE, "%c%02lld%02lld", sign, minutes / 60,
                    minutes % 60);
}

// Makes the text of the conversion at `*fp` (which points at the '%') in
// `scratch` and returns its length; `*fp` is left on the byte after the
// conversion, or on the NUL when the format ends with it.
static size_t convert(char *scratch, const char **fp, const struct tm *tp)
{
    constexpr size_t N = STRFTIME_SCRATCH_SIZE;
    const char *f = *fp + 1;
    while (*f == 'E' || *f == 'O')  // modifiers: the next byte selects
        f++;
    char c = *f;
    *fp = c == '\0' ? f : f + 1;

    int n;
    switch (c) {
    case '\0':  // '%' at the end of the format
        n = snprintf(scratch, N, "%%");
        break;
    case 'a':
        n = snprintf(scratch, N, "%s", name_of(abbr_day_names, 7, tp->tm_wday));
        break;
    case 'A':
        n = snprintf(scratch, N, "%s", name_of(full_day_names, 7, tp->tm_wday));
        break;
    case 'b':
    case 'h':
        n = snprintf(scratch, N, "%s", name_of(abbr_month_names, 12, tp->tm_mon));
        break;
    case 'B':
    case 'F':
        n = snprintf(scratch, N, "%s", name_of(full_month_names, 12, tp->tm_mon));
        break;
    case 'c':
        return os2_strftime(scratch, N, "%a %b %e %H:%M:%S %Y", tp);
    case 'C':
    case 'N':
        n = snprintf(scratch, N, "%02lld", full_year(tp) / 100);
        break;
    case 'd':
        n = snprintf(scratch, N, "%02d", clamp(1, tp->tm_mday, 31));
        break;
    case 'D':
    case 'x':
        return os2_strftime(scratch, N, "%m/%d/%y", tp);
    case 'e':
        n = snprintf(scratch, N, "%2d", clamp(1, tp->tm_mday, 31));
        break;
    case 'g':
        n = snprintf(scratch, N, "%02lld", two_digits(iso_year(tp)));
        break;
    case 'G':
        n = snprintf(scratch, N, "%lld", iso_year(tp));
        break;
    case 'H':
        n = snprintf(scratch, N, "%02d", clamp(0, tp->tm_hour, 23));
        break;
    case 'I':
        n = snprintf(scratch, N, "%02d", twelve_hour(tp->tm_hour));
        break;
    case 'j':
        n = snprintf(scratch, N, "%03lld", tp->tm_yday + 1LL);
        break;
    case 'k':
        n = snprintf(scratch, N, "%2d", clamp(0, tp->tm_hour, 23));
        break;
    case 'l':
        n = snprintf(scratch, N, "%2d", twelve_hour(tp->tm_hour));
        break;
    case 'm':
        n = snprintf(scratch, N, "%02d", clamp(0, tp->tm_mon, 11) + 1);
        break;
    case 'M':
        n = snprintf(scratch, N, "%02d", clamp(0, tp->tm_min, 59));
        break;
    case 'n':
        n = snprintf(scratch, N, "\n");
        break;
    case 'p':
        n = snprintf(scratch, N, "%s", clamp(0, tp->tm_hour, 23) > 11 ? "PM" : "AM");
        break;
    case 'r':
        return os2_strftime(scratch, N, "%I:%M:%S %p", tp);
    case 'R':
        return os2_strftime(scratch, N, "%H:%M", tp);
    case 'S':
        n = snprintf(scratch, N, "%02d", clamp(0, tp->tm_sec, 60));
        break;
    case 't':
        n = snprintf(scratch, N, "\t");
        break;
    case 'T':
    case 'X':
        return os2_strftime(scratch, N, "%H:%M:%S", tp);
    case 'u':
        n = snprintf(scratch, N, "%d", tp->tm_wday == 0 ? 7 : tp->tm_wday);
        break;
    case 'U':
        n = snprintf(scratch, N, "%02lld", week_number(tp->tm_yday, tp->tm_wday, 0));
        break;
    case 'v': {  // " 7-JUL-1995"
        int month = clamp(0, tp->tm_mon, 11);
        n = snprintf(scratch, N, "%2d-%3.3s-%4lld", clamp(1, tp->tm_mday, 31),
                     abbr_month_names[month], full_year(tp));
        for (int i = 3; i < 6; i++)  // the month letters follow "dd-"
            if (scratch[i] >= 'a' && scratch[i] <= 'z')
                scratch[i] = static_cast<char>(scratch[i] - 'a' + 'A');
        break;
    }
    case 'V':
        n = snprintf(scratch, N, "%02lld", tm_iso_week(tp));
        break;
    case 'w':
        n = snprintf(scratch, N, "%d", clamp(0, tp->tm_wday, 6));
        break;
    case 'W':
        n = snprintf(scratch, N, "%02lld", week_number(tp->tm_yday, tp->tm_wday, 1));
        break;
    case 'y':
    case 'o':
        n = snprintf(scratch, N, "%02lld", two_digits(tp->tm_year));
        break;
    case 'Y':
        n = snprintf(scratch, N, "%lld", full_year(tp));
        break;
    case 'z':
        n = zone_offset(scratch, ::timezone);
        break;
    case 'Z': {
        const char *name = ::daylight && tp->tm_isdst > 0 ? ::tzname[1] : ::tzname[0];
        n = snprintf(scratch, N, "%s", name ? name : "");
        break;
    }
    case '%':
        n = snprintf(scratch, N, "%%");
        break;
    default:  // unknown: kept as it was written
        n = snprintf(scratch, N, "%%%c", c);
        break;
    }
    // snprintf returns the untruncated length; a cut zone name counts as cut.
    if (n < 0) return 0;
    return static_cast<size_t>(n) < N ? static_cast<size_t>(n) : N - 1;
}

size_t os2_strftime(char *buffer, size_t maxsize, const char *format, const struct tm *tp)
{
    if (buffer == nullptr || format == nullptr || tp == nullptr || maxsize == 0) return 0;
    if (strchr(format, '%') == nullptr && strlen(format) + 1 >= maxsize)
        return 0;  // quick refusal
    if (tz_setup_pending) {
        tzset();
        tz_setup_pending = false;
    }

    char *out = buffer;
    char *const last = buffer + maxsize - 1;  // room for the NUL
    const char *f = format;
    while (*f != '\0' && out < last) {
        if (*f != '%') {
            *out++ = *f++;
            continue;
        }
        char scratch[STRFTIME_SCRATCH_SIZE];
        size_t len = convert(scratch, &f, tp);
        if (len != 0) {
            if (len >= static_cast<size_t>(last - out)) return 0;  // must end before the last byte
            memcpy(out, scratch, len);
            out += len;
        }
    }
    if (*f != '\0') return 0;  // format not consumed: out ran into the last byte
    *out = '\0';
    return static_cast<size_t>(out - buffer);
}

}  // namespace doro
