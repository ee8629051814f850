// Formatted output engine: printf-style formats over AWK values.
//
// The format is scanned by its length.  Literal text between directives
// is copied as it stands.  At a "%" a directive starts: flags, width and
// precision are read one byte at a time into a `Directive`, until a conversion
// letter ends it or a byte that cannot stand where it is rejects it.  A
// rejected directive writes nothing by itself: its text, from the "%"
// on, stays pending and is copied literally with the text that follows, so
// it shows in the output exactly as written.
//
// Each conversion and each "*" takes the next expression of the argument
// list, has the caller's evaluator give its value, and releases that (when
// TEMP) once converted.
//
// Performance decisions:
//
// First, the result is built in one buffer that starts at 512 bytes and
// doubles; the finished buffer is adopted by the result node, so the text is
// never copied again.  Most results (numbers under CONVFMT, short sprintf
// texts) fit the first 512 bytes and cost one allocation.
//
// Second, integers are converted here, digit by digit from the right into a
// 30-byte work area, without snprintf: a %d costs a handful of divisions
// instead of a trip through the C library's format parser.  The converted
// text is kept as three pieces (sign or prefix, zeros for the precision,
// digits) so that a precision of any size costs one memset and never
// overruns the work area.
//
// Third, floating-point conversions are written by snprintf straight into
// the output buffer after room for width + precision + 9 bytes is made; only
// when the text is longer than that (huge values under %f) is the buffer
// grown and the conversion done again.
#include "values/format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

// Every text is followed by a NUL and one spare byte; the output buffer
// keeps room for both, so the result can adopt it as it is.
constexpr size_t TEXT_TAIL = 2;

// ===========================================================================
// Output buffer
// ===========================================================================

namespace {

// Its buffer is freed when a transfer out of a function call (an argument
// ran `next` or `exit`) unwinds the engine; a finished result takes it over.
struct OutBuf {
    char *buf;
    size_t size;  // bytes allocated
    size_t len;   // bytes written
    ~OutBuf() { std::free(buf); }
};

}  // namespace

// Doubles the buffer until `n` more bytes fit.
static void grow(OutBuf &ob, size_t n) {
    ob.buf = grow_array(ob.buf, &ob.size, ob.len + TEXT_TAIL + n, FORMAT_OBUF_INITIAL, "format_tree", "obuf");
}

// Where the next `n` bytes go; the caller advances `len`.
static inline char *room(OutBuf &ob, size_t n) {
    if (ob.size - ob.len - TEXT_TAIL < n) grow(ob, n);
    return ob.buf + ob.len;
}

static inline void put_bytes(OutBuf &ob, const char *p, size_t n) {
    if (n == 0) return;
    std::memcpy(room(ob, n), p, n);
    ob.len += n;
}

static inline void put_fill(OutBuf &ob, char c, int64_t n) {
    if (n <= 0) return;
    std::memset(room(ob, static_cast<size_t>(n)), c, static_cast<size_t>(n));
    ob.len += static_cast<size_t>(n);
}

// ===========================================================================
// Directive state
// ===========================================================================

namespace {

// Which number the next digits or "*" give.
enum class Reading : uint8_t { width, precision, none };

struct Directive {
    int32_t fw;          // field width
    int32_t prec;        // precision, meaningful when `have_prec`
    bool have_prec;
    bool prec_negative;  // "-" inside the precision: it will be discarded
    char sign;           // 0, ' ' or '+'
    bool zero_fill;
    bool lj;             // left justification
    bool alt;            // "#"
    Reading cur;
    uint8_t modifiers;   // `Modifier::bit`s of the l, L and h seen
};

}  // namespace

constexpr Directive DIRECTIVE_RESET = {0, 0, false, false, 0, false, false, false, Reading::width, 0};

static const char LOWER_DIGITS[] = "0123456789abcdef";
static const char UPPER_DIGITS[] = "0123456789ABCDEF";

namespace {

// The meaningless size modifiers: lint warns once per run per letter; POSIX
// mode does not allow them.
struct Modifier {
    char letter;
    uint8_t bit;
    const char *lint_text;
    const char *posix_text;
};

}  // namespace

constexpr Modifier MODIFIERS[] = {
    {'l', 1, "`l' is meaningless in awk formats; ignored", "'l' is not permitted in POSIX awk formats"},
    {'L', 2, "`L' is meaningless in awk formats; ignored", "'L' is not permitted in POSIX awk formats"},
    {'h', 4, "`h' is meaningless in awk formats; ignored", "'h' is not permitted in POSIX awk formats"},
};
static uint8_t modifiers_warned;  // `Modifier::bit`s whose lint warning was given this run

// ===========================================================================
// Arguments
// ===========================================================================

namespace {

struct Scan {
    const char *format;
    size_t length;
    Node *args;  // next unused list cell
    ArgumentEvaluator evaluate;
};

}  // namespace

[[noreturn]] static void not_enough_arguments(const Scan &sc, const char *pos) {
    // The format need not end in NUL; the message shows it up to its first NUL.
    size_t n = strnlen(sc.format, sc.length);
    char *text = static_cast<char *>(checked_malloc(n + 1, "format_tree", "format"));
    std::memcpy(text, sc.format, n);
    text[n] = '\0';
    fatal_message("%s\n\t`%s'\n\t%*s%s", "not enough arguments to satisfy format string", text,
                  static_cast<int>(pos - sc.format) - 2, "", "^ ran out for this one");
}

// Evaluates the next argument expression; `pos` follows the format byte
// that wants it (for the caret of the fatal message).
[[nodiscard]] static Node *next_arg(Scan &sc, const char *pos) {
    if (sc.args == nullptr) not_enough_arguments(sc, pos);
    Node *expr = sc.args->left;
    sc.args = sc.args->right;
    return sc.evaluate(expr);
}

// ===========================================================================
// Conversions
// ===========================================================================

// Writes a field: fill, then sign or prefix, `zeros` zeros and the text
// (fill after it when left-justified).
static void put_field(OutBuf &ob, int64_t fw, bool lj, char fill, const char *prefix, size_t prefix_len,
               int64_t zeros, const char *text, size_t text_len) {
    int64_t len = static_cast<int64_t>(prefix_len + text_len) + zeros;
    if (!lj) put_fill(ob, fill, fw - len);
    put_bytes(ob, prefix, prefix_len);
    put_fill(ob, '0', zeros);
    put_bytes(ob, text, text_len);
    if (lj) put_fill(ob, fill, fw - len);
}

// The fill of the integer conversions.
static inline char integer_fill(const Directive &sp) {
    bool zeros = !sp.lj && ((sp.zero_fill && !sp.have_prec) || (sp.have_prec && sp.fw == 0));
    return zeros ? '0' : ' ';
}

// Writes the digits of `u` in `base` right to left, ending just before
// `end`; returns the first digit.
static inline char *put_digits(char *end, uint64_t u, unsigned base, const char *digit_set) {
    char *cp = end;
    do {
        *--cp = digit_set[u % base];
        u /= base;
    } while (u != 0);
    return cp;
}

// Zeros needed in front of `ndigits` digits to reach the precision.
static inline int64_t precision_zeros(const Directive &sp, ptrdiff_t ndigits) {
    return sp.have_prec && sp.prec > ndigits ? sp.prec - ndigits : 0;
}

static void format_float(OutBuf &ob, const Directive &sp, char letter, double v) {
    int32_t prec = sp.have_prec ? sp.prec : 6;
    char cpbuf[16];
    char *cp = cpbuf;
    *cp++ = '%';
    if (sp.lj) *cp++ = '-';
    if (sp.sign) *cp++ = sp.sign;
    if (sp.alt) *cp++ = '#';
    if (sp.zero_fill) *cp++ = '0';
    *cp++ = '*';
    *cp++ = '.';
    *cp++ = '*';
    *cp++ = letter;
    *cp = '\0';

    size_t need = static_cast<size_t>(sp.fw) + static_cast<size_t>(prec) + 9;
    room(ob, need);
    size_t avail = ob.size - ob.len - TEXT_TAIL;
    int r = std::snprintf(ob.buf + ob.len, avail + 1, cpbuf, sp.fw, prec, v);
    if (r < 0) memory_fatal("format_tree", "obuf");  // more than INT_MAX bytes
    if (static_cast<size_t>(r) > avail) {  // longer than foreseen (huge %f)?
        room(ob, static_cast<size_t>(r));
        avail = ob.size - ob.len - TEXT_TAIL;
        r = std::snprintf(ob.buf + ob.len, avail + 1, cpbuf, sp.fw, prec, v);
    }
    ob.len += static_cast<size_t>(r);
}

// %d and %i; false when the value is out of range (done as %g instead).
static bool format_signed(OutBuf &ob, Directive sp, double v) {
    if (sp.have_prec && sp.prec == 0 && v == 0) {  // empty text: only the fill
        put_field(ob, sp.fw, sp.lj, ' ', nullptr, 0, 0, nullptr, 0);
        return true;
    }
    bool negative = v < 0;
    uint64_t u;
    if (negative) {
        if (v < -2147483648.0) return false;
        u = static_cast<uint64_t>(-double_to_int64(v));
    } else {
        if (!(v <= 4294967295.0)) return false;  // also not a number
        u = static_cast<uint64_t>(double_to_int64(v));
    }
    char work[FORMAT_WORK_AREA];
    char *end = work + FORMAT_WORK_AREA;
    char *digits = put_digits(end, u, 10, LOWER_DIGITS);
    int64_t zeros = precision_zeros(sp, end - digits);
    char sign = negative ? '-' : sp.sign;
    char fill = integer_fill(sp);
    int64_t fw = std::max(sp.fw, sp.have_prec ? sp.prec : 0);
    int64_t len = (sign ? 1 : 0) + zeros + (end - digits);
    if (fw > len && !sp.lj && fill == '0' && sign) {  // zeros go between sign and digits
        put_bytes(ob, &sign, 1);
        fw--;
        sign = 0;
    }
    put_field(ob, fw, sp.lj, fill, &sign, sign ? 1 : 0, zeros, digits, static_cast<size_t>(end - digits));
    return true;
}

// %o, %u, %x and %X; false when the value is out of range.
static bool format_unsigned(OutBuf &ob, Directive sp, char letter, double v) {
    if (!sp.alt && sp.have_prec && sp.prec == 0 && v == 0) {
        put_field(ob, sp.fw, sp.lj, ' ', nullptr, 0, 0, nullptr, 0);
        return true;
    }
    uint64_t u;
    if (v < 0) {
        if (v < -2147483648.0) return false;
        u = static_cast<uint32_t>(double_to_int32(v));  // 32-bit two's complement
    } else {
        if (!(v <= 4294967295.0)) return false;
        u = static_cast<uint64_t>(double_to_int64(v));
    }
    unsigned base = letter == 'o' ? 8 : letter == 'u' ? 10 : 16;
    char fill = integer_fill(sp);
    char work[FORMAT_WORK_AREA];
    char *end = work + FORMAT_WORK_AREA;
    char *digits = put_digits(end, u, base, letter == 'X' ? UPPER_DIGITS : LOWER_DIGITS);
    int64_t zeros = precision_zeros(sp, end - digits);
    int64_t fw = sp.fw;
    char prefix[2];
    size_t prefix_len = 0;
    if (sp.alt && v != 0) {
        if (base == 16) {
            prefix[0] = '0';
            prefix[1] = letter;
            prefix_len = 2;
            if (fill == '0') {  // the prefix goes before the zeros
                put_bytes(ob, prefix, 2);
                fw -= 2;
                prefix_len = 0;
            }
        } else if (base == 8) {
            prefix[0] = '0';
            prefix_len = 1;
        }
    }
    fw = std::max<int64_t>(fw, sp.have_prec ? sp.prec : 0);
    put_field(ob, fw, sp.lj, fill, prefix, prefix_len, zeros, digits, static_cast<size_t>(end - digits));
    return true;
}

static void format_char(OutBuf &ob, const Directive &sp, Node *arg) {
    char fill = sp.zero_fill && !sp.lj ? '0' : ' ';
    if ((arg->flags & MAYBE_NUM) && !(arg->flags & NUMBER)) (void)to_number(arg);
    if (arg->flags & NUMBER) {
        char byte = static_cast<char>(static_cast<uint64_t>(double_to_int64(to_number(arg))) & 0xFF);
        put_field(ob, sp.fw, sp.lj, fill, nullptr, 0, 0, &byte, 1);
        return;
    }
    Node *t = to_string(arg);
    // An empty text gives no byte at all rather than its terminating NUL.
    size_t len = sp.have_prec ? static_cast<size_t>(sp.prec) : 1;
    len = std::min<size_t>(len, t->str_len);
    put_field(ob, sp.fw, sp.lj, fill, nullptr, 0, 0, t->stptr, len);
}

static void format_string(OutBuf &ob, const Directive &sp, Node *arg) {
    char fill = sp.zero_fill && !sp.lj ? '0' : ' ';
    Node *t = to_string(arg);
    size_t len = t->str_len;
    if (sp.have_prec && static_cast<size_t>(sp.prec) < len) len = static_cast<size_t>(sp.prec);
    put_field(ob, sp.fw, sp.lj, fill, nullptr, 0, 0, t->stptr, len);
}

// Runs conversion `letter` on the next argument.
static void convert(OutBuf &ob, Directive &sp, char letter, Scan &sc, const char *pos) {
    if (sp.prec_negative) {  // a precision made negative counts as none
        sp.have_prec = false;
        sp.prec = 0;
    }
    Node *arg = next_arg(sc, pos);
    switch (letter) {
    case 'c':
        format_char(ob, sp, arg);
        break;
    case 's':
        format_string(ob, sp, arg);
        break;
    case 'd':
    case 'i': {
        double v = to_number(arg);
        if (!format_signed(ob, sp, v)) format_float(ob, sp, 'g', v);
        break;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        double v = to_number(arg);
        if (!format_unsigned(ob, sp, letter, v)) format_float(ob, sp, 'g', v);
        break;
    }
    default:  // e f g E G
        format_float(ob, sp, letter, to_number(arg));
        break;
    }
    free_temp(arg);
}

// Reads the number whose first digit is at s[-1]; saturates at the largest
// 32-bit value.
static int32_t read_number(const char *&s, size_t &n) {
    int64_t value = s[-1] - '0';
    while (n > 0 && *s >= '0' && *s <= '9') {
        value = std::min<int64_t>(value * 10 + (*s - '0'), INT32_MAX);
        s++;
        n--;
    }
    return static_cast<int32_t>(value);
}

static void size_modifier(const Modifier &m) {
    if (opt_lint && !(modifiers_warned & m.bit)) {
        modifiers_warned |= m.bit;
        warning_message("%s", m.lint_text);
    }
    if (opt_posix) fatal_message("%s", m.posix_text);
}

static const Modifier *find_modifier(char c) {
    for (const Modifier &m : MODIFIERS)
        if (m.letter == c) return &m;
    return nullptr;
}

Node *format_tree(const char *format, size_t length, Node *args, ArgumentEvaluator evaluate) {
    OutBuf ob;
    ob.buf = static_cast<char *>(checked_malloc(FORMAT_OBUF_INITIAL, "format_tree", "obuf"));
    ob.size = FORMAT_OBUF_INITIAL;
    ob.len = 0;
    Scan sc = {format, length, args, evaluate};

    const char *pending = format;  // start of text not yet copied
    const char *s = format;        // next byte to scan
    size_t n = length;             // bytes left from `s`
    bool need_letter = false;      // the last directive has no conversion letter yet

    while (n > 0) {
        const char *pct = static_cast<const char *>(std::memchr(s, '%', n));
        if (pct == nullptr) break;
        put_bytes(ob, pending, static_cast<size_t>(pct - pending));
        pending = pct;
        n -= static_cast<size_t>(pct - s) + 1;
        s = pct + 1;
        need_letter = true;
        Directive sp = DIRECTIVE_RESET;

        bool in_spec = true;
        while (in_spec && n > 0) {
            char c = *s++;
            n--;
            bool reject = false;
            bool position_check = false;
            switch (c) {
            case '%':
                need_letter = false;
                put_bytes(ob, "%", 1);
                pending = s;
                in_spec = false;
                break;
            case '0':
                if (sp.cur == Reading::width) sp.zero_fill = true;
                if (sp.lj) break;  // "-0" is just "-"
                [[fallthrough]];
            case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                if (sp.cur == Reading::none) {
                    reject = true;
                } else if (sp.cur == Reading::width) {
                    sp.fw = read_number(s, n);
                } else {
                    int32_t value = read_number(s, n);
                    if (!sp.prec_negative) sp.prec = value;
                    sp.cur = Reading::none;
                }
                break;
            case '*': {
                if (sp.cur == Reading::none) {
                    reject = true;
                    break;
                }
                Node *arg = next_arg(sc, s);
                int32_t value = double_to_int32(to_number(arg));
                free_temp(arg);
                if (sp.cur == Reading::width) {
                    if (value < 0) {
                        sp.lj = true;
                        value = value == INT32_MIN ? INT32_MAX : -value;
                    }
                    sp.fw = value;
                } else {
                    if (value < 0) {
                        sp.have_prec = false;
                        value = 0;
                    }
                    sp.prec = value;
                    sp.cur = Reading::none;
                }
                break;
            }
            case '.':
                if (sp.cur != Reading::width) {
                    reject = true;
                    break;
                }
                sp.cur = Reading::precision;
                sp.have_prec = true;
                break;
            case '-':
                if (sp.prec_negative) {
                    reject = true;
                } else if (sp.cur == Reading::precision) {
                    sp.prec_negative = true;
                } else {
                    sp.lj = true;
                    position_check = true;
                }
                break;
            case ' ':
                if (!sp.sign) sp.sign = ' ';
                position_check = true;
                break;
            case '+':
                sp.sign = '+';
                position_check = true;
                break;
            case '#':
                sp.alt = true;
                position_check = true;
                break;
            case 'l':
            case 'L':
            case 'h': {
                const Modifier &m = *find_modifier(c);
                if (sp.modifiers & m.bit) {
                    reject = true;
                    break;
                }
                sp.modifiers |= m.bit;
                size_modifier(m);
                break;
            }
            case '\xff':
                position_check = true;
                break;
            case 'c': case 's': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            case 'e': case 'f': case 'g': case 'E': case 'G':
                need_letter = false;
                convert(ob, sp, c, sc, s);
                pending = s;
                in_spec = false;
                break;
            default:
                reject = true;
                break;
            }
            if (position_check && sp.cur != Reading::width) reject = true;
            if (reject) in_spec = false;  // the text stays pending, copied as written
        }
    }

    if (opt_lint) {
        if (need_letter) warning_message("printf format specifier does not have control letter");
        if (sc.args != nullptr) warning_message("too many arguments supplied for format string");
    }
    put_bytes(ob, pending, static_cast<size_t>(format + length - pending));
    ob.buf[ob.len] = '\0';
    Node *r = make_str_node(ob.buf, ob.len, ADOPT_BUFFER);
    ob.buf = nullptr;
    r->flags |= TEMP;
    return r;
}

}  // namespace doro
