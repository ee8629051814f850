// Unit tests of the OS/2 build's strftime: every conversion of one time, the
// clamping of out-of-range fields, the ISO 8601 weeks, the rules for what
// fits, the zone conversions, and whole years compared with the host's
// strftime where the two must agree.
#include "platform/os2/os2_strftime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>

namespace {

using doro::os2_strftime;

// A time in UTC with the week day and day of year filled in.
struct tm make_tm(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // timegm reads only the date and time fields. Turning its result back through gmtime_r fills
    // in tm_wday and tm_yday, so 7 July 1995 comes back with tm_wday 5 and tm_yday 187, which %j
    // prints as 188.
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    time_t secs = timegm(&t);
    struct tm out = {};
    gmtime_r(&secs, &out);
    return out;
}

// The count returned decides the length, so a refused result, which returns 0, reads as an empty
// string. buf's 256 bytes match the default maxsize.
std::string format(const char *fmt, const struct tm &t, size_t maxsize = 256)
{
    char buf[256];
    size_t n = os2_strftime(buf, maxsize, fmt, &t);
    return std::string(buf, n);
}

void use_zone(const char *tz)
{
    // tzset makes the C library take up the new TZ before the next conversion.
    setenv("TZ", tz, 1);
    tzset();
}

class Os2Strftime : public ::testing::Test {
protected:
    // Each fixture test starts in UTC, which the host strftime comparison and the first zone row
    // rely on.
    void SetUp() override { use_zone("UTC0"); }
};

struct Case {
    const char *name;
    const char *format;
    const char *expected;
};

TEST_F(Os2Strftime, EveryConversionOfOneTime)
{
    const struct tm t = make_tm(1995, 7, 7, 13, 5, 9);  // a Friday, day 188
    // Letters the formatter does not know, such as %Q, come out as written. An E or O between %
    // and the letter is skipped, so %EOm prints the month like %m.
    const Case cases[] = {
        {"abbreviated day", "%a", "Fri"},
        {"full day", "%A", "Friday"},
        {"abbreviated month", "%b|%h", "Jul|Jul"},
        {"full month, also %F", "%B|%F", "July|July"},
        {"date and time", "%c", "Fri Jul  7 13:05:09 1995"},
        {"century, also %N", "%C|%N", "19|19"},
        {"day", "%d", "07"},
        {"date, also %x", "%D|%x", "07/07/95|07/07/95"},
        {"blank-padded day", "%e", " 7"},
        {"hours", "%H|%I|%k|%l", "13|01|13| 1"},
        {"day of year", "%j", "188"},
        {"month and minute", "%m|%M", "07|05"},
        {"newline and tab", "%n%t", "\n\t"},
        {"am or pm", "%p", "PM"},
        {"12-hour time", "%r", "01:05:09 PM"},
        {"hours and minutes", "%R", "13:05"},
        {"seconds", "%S", "09"},
        {"time, also %X", "%T|%X", "13:05:09|13:05:09"},
        {"week days", "%u|%w", "5|5"},
        {"week numbers", "%U|%W|%V", "27|27|27"},
        {"iso year", "%G|%g", "1995|95"},
        {"day-month-year", "%v", " 7-JUL-1995"},
        {"years, also %o", "%y|%o|%Y", "95|95|1995"},
        {"percent", "%%", "%"},
        {"ordinary bytes around", "<%d>", "<07>"},
        {"unknown conversion", "%Q", "%Q"},
        {"modifiers are ignored", "%Ey|%Od|%EOm", "95|07|07"},
        {"modifier before unknown", "%EQ", "%Q"},
        {"trailing percent", "ab%", "ab%"},
        {"trailing modifier", "ab%E", "ab%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format(c.format, t), c.expected);
    }
}

TEST_F(Os2Strftime, OutOfRangeFieldsAreClampedOrNamedQuestionMark)
{
    struct Row {
        const char *name;
        // A pointer to member lets each row name the one field it overwrites; t.*r.field below
        // writes through it.
        int tm::*field;
        int value;
        const char *format;
        const char *expected;
    };
    const Row rows[] = {
        {"month 12", &tm::tm_mon, 12, "%b|%B|%m|%v", "?|?|12| 7-DEC-1995"},
        {"month -1", &tm::tm_mon, -1, "%b|%B|%m|%v", "?|?|01| 7-JAN-1995"},
        {"week day 7", &tm::tm_wday, 7, "%a|%A|%w|%u", "?|?|6|7"},
        {"week day -1", &tm::tm_wday, -1, "%a|%w|%u", "?|0|-1"},
        {"week day 0 is 7 for %u", &tm::tm_wday, 0, "%u|%w", "7|0"},
        {"hour 25", &tm::tm_hour, 25, "%H|%k|%I|%l|%p", "23|23|11|11|PM"},
        {"hour -3", &tm::tm_hour, -3, "%H|%k|%I|%l|%p", "00| 0|12|12|AM"},
        {"hour 12", &tm::tm_hour, 12, "%I|%p", "12|PM"},
        {"minute 75", &tm::tm_min, 75, "%M", "59"},
        {"second 61", &tm::tm_sec, 61, "%S", "60"},
        {"second -1", &tm::tm_sec, -1, "%S", "00"},
        {"day 0", &tm::tm_mday, 0, "%d|%e|%v", "01| 1| 1-JUL-1995"},
        {"day 40", &tm::tm_mday, 40, "%d|%e", "31|31"},
        {"day of year is not clamped", &tm::tm_yday, 400, "%j", "401"},
        {"week before the first is 0", &tm::tm_yday, -10, "%U|%W", "00|00"},
        {"year 1843 keeps two digits", &tm::tm_year, -57, "%y|%Y", "43|1843"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh time for each row, so only the row's own field is out of range.
        struct tm t = make_tm(1995, 7, 7, 13, 5, 9);
        t.*r.field = r.value;
        EXPECT_EQ(format(r.format, t), r.expected);
    }
}

TEST_F(Os2Strftime, IsoWeeksAtTheTurnOfTheYear)
{
    struct Row {
        const char *name;
        int year, month, day;
        const char *expected;  // "%V %G %g"
    };
    // Week 1 is the Monday-to-Sunday week holding the year's first Thursday. Tuesday 31 December
    // 2002 is in week 1 of 2003, because that week's Thursday is 2 January 2003, while Friday 1
    // January 1999 belongs to week 53 of 1998.
    const Row rows[] = {
        {"Friday 1 January: last week of a 53-week year", 1999, 1, 1, "53 1998 98"},
        {"Saturday 1 January after a leap year", 2005, 1, 1, "53 2004 04"},
        {"Saturday 1 January after a 52-week year", 2011, 1, 1, "52 2010 10"},
        {"Sunday 1 January", 2006, 1, 1, "52 2005 05"},
        {"Friday 1 January of a leap year", 2016, 1, 1, "53 2015 15"},
        {"Monday 1 January", 2001, 1, 1, "01 2001 01"},
        {"Thursday 1 January", 2009, 1, 1, "01 2009 09"},
        {"Tuesday 31 December", 2002, 12, 31, "01 2003 03"},
        {"Monday 29 December", 2008, 12, 29, "01 2009 09"},
        {"Sunday 28 December", 2008, 12, 28, "52 2008 08"},
        {"Wednesday 31 December", 2003, 12, 31, "01 2004 04"},
        {"Thursday 31 December", 2015, 12, 31, "53 2015 15"},
        {"Friday 31 December of a leap year", 2004, 12, 31, "53 2004 04"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(format("%V %G %g", make_tm(r.year, r.month, r.day)), r.expected);
    }
}

// Every day of many years, at a time of day that changes from day to day,
// against the host's strftime.  The conversions left out differ on purpose
// (%F, %v, %N, %o) or depend on the zone (%z, %Z).
TEST_F(Os2Strftime, AgreesWithHostStrftimeOverWholeYears)
{
    // 1900 and 2100 are century years that are not leap years, while 2000 and 2400 are; 1995 to
    // 2023 fill in the week days.
    std::set<int> years = {1900, 2000, 2100, 2400};
    for (int y = 1995; y <= 2023; y++) years.insert(y);

    // The years must include one of each kind: 1 January on each week day,
    // leap or not.
    std::set<std::pair<int, bool>> kinds;
    // A year is a leap year when 31 December has tm_yday 365. Fourteen kinds are seven week days
    // for 1 January, times leap or not, so the ASSERT fails if the years ever miss one.
    for (int y : years) kinds.insert({make_tm(y, 1, 1).tm_wday, make_tm(y, 12, 31).tm_yday == 365});
    ASSERT_EQ(kinds.size(), 14u);

    // The groups cover week and year numbering, names and numbered fields, the time of day, and
    // the composite conversions.
    const char *formats[] = {
        "%U %W %V %G %g %j",
        "%a %A %b %h %B %C %d %e %m %u %w %y %Y",
        "%H %I %k %l %M %p %S",
        "%c|%D|%x|%r|%R|%T|%X|%n%t%%",
    };
    for (int y : years) {
        struct tm jan1 = make_tm(y, 1, 1);
        time_t start = timegm(&jan1);
        // days is 365 or 366, taken from the day of year of 31 December.
        int days = make_tm(y, 12, 31).tm_yday + 1;
        for (int d = 0; d < days; d++) {
            // The time of day moves on by 3607 seconds a day, wrapping at midnight. Day 1 is at
            // 01:00:07 and day 24 at 00:02:48 (86568 mod 86400 is 168), so hours, minutes, seconds
            // and AM or PM all vary over a year.
            time_t secs = start + d * 86400LL + (d * 3607LL) % 86400;
            struct tm t = {};
            gmtime_r(&secs, &t);
            for (const char *fmt : formats) {
                char expected[256];
                size_t n = strftime(expected, sizeof expected, fmt, &t);
                // ASSERT stops at the first mismatch, so one wrong conversion is reported once
                // instead of on every remaining day.
                ASSERT_EQ(format(fmt, t), std::string(expected, n))
                    << "year " << y << ", day " << d + 1 << ", format " << fmt;
            }
        }
    }
}

TEST_F(Os2Strftime, ResultMustFitWithRoomToSpare)
{
    const struct tm t = make_tm(1995, 7, 7, 13, 5, 9);
    struct Row {
        const char *name;
        const char *format;
        size_t maxsize;
        size_t result;
        bool untouched;    // nothing at all written
        const char *text;  // the buffer's text, when it matters
    };
    // Going by these rows, a conversion's text needs a byte to spare beyond the terminator, while
    // ordinary bytes do not. %Y's four bytes fail in 5 and fit in 6, yet %%abc gives four bytes in
    // 5; a plain five-byte format in 6 is refused before anything is written.
    const Row rows[] = {
        {"plain format refused at once", "abcde", 6, 0, true, nullptr},
        {"plain format with a spare byte", "abcde", 7, 5, false, "abcde"},
        {"empty format in one byte is refused", "", 1, 0, true, nullptr},
        {"empty format in two bytes", "", 2, 0, false, ""},
        {"conversion may not reach the last byte", "%Y", 5, 0, false, nullptr},
        {"conversion with a spare byte", "%Y", 6, 4, false, "1995"},
        {"ordinary bytes may reach the last byte", "%%abc", 5, 4, false, "%abc"},
        {"conversion after ordinary bytes", "abc%%", 5, 0, false, nullptr},
        {"conversion after ordinary bytes, a byte more", "abc%%", 6, 4, false, "abc%"},
        {"expansion may not reach the last byte", "%c", 25, 0, false, nullptr},
        {"expansion with a spare byte", "%c", 26, 24, false, "Fri Jul  7 13:05:09 1995"},
        {"format left over", "ab%%cdef", 5, 0, false, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        char buf[64];
        // The '#' fill makes any written byte visible: untouched rows check the first byte, and
        // every row checks the byte at maxsize.
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(os2_strftime(buf, r.maxsize, r.format, &t), r.result);
        if (r.untouched) {
            EXPECT_EQ(buf[0], '#');
        }
        if (r.text != nullptr) {
            EXPECT_STREQ(buf, r.text);
        }
        // buf holds 64 bytes and no row has maxsize above 26, so this index stays inside the
        // array.
        EXPECT_EQ(buf[r.maxsize], '#');  // nothing written past maxsize
    }
}

TEST_F(Os2Strftime, MissingArgumentsGiveZeroAndWriteNothing)
{
    const struct tm t = make_tm(1995, 7, 7);
    char buf[8];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(os2_strftime(nullptr, 8, "%Y", &t), 0u);
    EXPECT_EQ(os2_strftime(buf, 8, nullptr, &t), 0u);
    EXPECT_EQ(os2_strftime(buf, 8, "%Y", nullptr), 0u);
    EXPECT_EQ(os2_strftime(buf, 0, "%Y", &t), 0u);
    // All eight '#' bytes remain, so none of the four calls above wrote anything.
    EXPECT_EQ(std::string(buf, sizeof buf), "########");
}

TEST_F(Os2Strftime, ZoneConversionsReadTheRunTimeState)
{
    struct Row {
        const char *tz;
        int isdst;
        const char *expected;  // "%z %Z"
    };
    // A POSIX TZ offset counts hours west of UTC, so EST5EDT prints -0500 and IST-5:30 prints
    // +0530. %Z takes the daylight name only when tm_isdst is positive and the zone has one, so
    // JST-9 stays JST.
    const Row rows[] = {
        {"UTC0", 0, "+0000 UTC"},
        {"EST5EDT", 0, "-0500 EST"},
        {"EST5EDT", 1, "-0500 EDT"},  // the daylight flag does not move %z
        {"EST5EDT", -1, "-0500 EST"},
        {"JST-9", 1, "+0900 JST"},  // no daylight saving in the zone
        {"IST-5:30", 0, "+0530 IST"},
        {"NST3:30NDT", 1, "-0330 NDT"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.tz) + " isdst " + std::to_string(r.isdst));
        // use_zone calls tzset for every row, so each row sees its own zone.
        use_zone(r.tz);
        struct tm t = make_tm(1995, 7, 7, 13, 5, 9);
        t.tm_isdst = r.isdst;
        EXPECT_EQ(format("%z %Z", t), r.expected);
    }
}

// Runs in a fresh process (the death-test child re-executes this binary), so
// the formatter's first call happens after TZ is set and nothing else has
// read the zone.
TEST(Os2StrftimeFirstCall, RunsTheTimeZoneSetUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any standard error; on a wrong result the child prints it and
    // exits 1, which the failure shows. TZ is set without tzset, so "+0900 JST" appears only if
    // the formatter's own first call sets the zone up.
    EXPECT_EXIT(
        {
            // make_tm comes first: the C library's own time routines may
            // read the zone themselves.
            const struct tm t = make_tm(1995, 7, 7);
            setenv("TZ", "JST-9", 1);
            std::string got = format("%z %Z", t);
            if (got == "+0900 JST") std::exit(0);
            fprintf(stderr, "got \"%s\", expected \"+0900 JST\"\n", got.c_str());
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
