// Random regexps for the engines' agreement tests: a syntax tree over a
// small alphabet (bytes, sets, anchors and word operators, groups, the three
// loops and intervals), written out as engine text in a dialect, and random
// subjects over the same alphabet.  Shared by dfa_test and re_test.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "regex/dfa.h"
#include "regex/syntax.h"

namespace doro {

#ifdef DORO_TEST_BUILD
// Shrinks the DFA's table cap for one scope.
struct ScopedTableCap {
    // Saves the global dfa_table_cap and sets the new cap; the destructor puts the saved value
    // back, so nested scopes unwind in reverse order.
    explicit ScopedTableCap(int cap) : saved(dfa_table_cap) { dfa_table_cap = cap; }
    ~ScopedTableCap() { dfa_table_cap = saved; }
    int saved;
};
#endif

// Byte and Set are single atoms; Concat and Alt hold their operands in kids; Star, Plus, Optional
// and Repeat hold exactly one operand, read as kids[0].
enum class Kind { Byte, Set, Anchor, Empty, Concat, Alt, Star, Plus, Optional, Repeat };
// The order matters: render indexes its text table by this value. The generator takes the first
// two without word operators, the first six without edges, and all eight otherwise.
enum class Anchor { LineStart, LineEnd, TextStart, TextEnd, WordStart, WordEnd, Edge, NotEdge };

struct Re {
    Kind kind = Kind::Empty;
    int byte = 0;
    std::string set_text;  // as written, for sets
    // One flag per byte value, 256 in all, giving the bytes that set_text matches.
    std::vector<bool> set;
    Anchor anchor = Anchor::LineStart;
    int lo = 0, hi = 0;  // Repeat; hi < 0 is unbounded
    bool stacked = false;  // Star, Plus, Optional, Repeat: an operator operand is written bare (`a*{2}`)
    std::vector<Re> kids;
};

// Sets only kind and byte; every other field keeps its default.
inline Re re_of(Kind kind, int byte = 0) {
    Re r;
    r.kind = kind;
    r.byte = byte;
    return r;
}

// ASCII letters and digits only; the \w set adds '_' itself.
inline bool word_byte(int b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Writes `re` as engine text in the dialect `syntax`.
inline void render(const Re &re, SyntaxBits syntax, std::string &out);

// Atoms are written as one token, so an operator can follow them without a group.
inline bool single_atom(const Re &re) { return re.kind == Kind::Byte || re.kind == Kind::Set; }

inline bool is_operator(const Re &re) {
    return re.kind == Kind::Star || re.kind == Kind::Plus || re.kind == Kind::Optional || re.kind == Kind::Repeat;
}

// Groups the operand unless it is an atom or, when stacked, an operator. Star over Plus over 'a'
// gives "a+*" when stacked and "(a+)*" otherwise; Star over the concatenation "ab" gives "(ab)*".
inline void render_operand(const Re &re, SyntaxBits syntax, std::string &out, bool bare_operator) {
    if (single_atom(re) || (bare_operator && is_operator(re))) {
        render(re, syntax, out);
        return;
    }
    out += '(';
    render(re, syntax, out);
    out += ')';
}

inline void render(const Re &re, SyntaxBits syntax, std::string &out) {
    // These bytes are written with a backslash before them, so the byte '*' becomes "\*"; '-' and
    // the other alphabet bytes are written bare.
    static const std::string special = "\\.[]()*+?{}|^$";
    switch (re.kind) {
    case Kind::Byte:
        if (special.find(static_cast<char>(re.byte)) != std::string::npos) out += '\\';
        out += static_cast<char>(re.byte);
        break;
    case Kind::Set: out += re.set_text; break;
    case Kind::Anchor: {
        // Indexed by the Anchor value, in the enum's order.
        static const char *const texts[] = {"^", "$", "\\`", "\\'", "\\<", "\\>", "\\b", "\\B"};
        out += texts[static_cast<int>(re.anchor)];
        break;
    }
    // An empty group, which matches the empty string.
    case Kind::Empty: out += "()"; break;
    case Kind::Concat:
        for (const Re &k : re.kids) {
            // '|' binds looser than concatenation, so an alternation inside a concatenation needs
            // a group. A nested concatenation is written flat, which keeps the same language.
            if (k.kind == Kind::Alt) out += '(';
            render(k, syntax, out);
            if (k.kind == Kind::Alt) out += ')';
        }
        break;
    case Kind::Alt:
        for (size_t i = 0; i < re.kids.size(); i++) {
            if (i > 0) out += '|';
            render(re.kids[i], syntax, out);
        }
        break;
    case Kind::Star:
    case Kind::Plus:
    case Kind::Optional:
        render_operand(re.kids[0], syntax, out, re.stacked);
        out += re.kind == Kind::Star ? '*' : re.kind == Kind::Plus ? '+' : '?';
        break;
    case Kind::Repeat: {
        render_operand(re.kids[0], syntax, out, re.stacked);
        // SYN_PLAIN_BRACES chooses between "{" and "\{" for intervals.
        bool plain = syntax & SYN_PLAIN_BRACES;
        out += plain ? "{" : "\\{";
        out += std::to_string(re.lo);
        // lo == hi gives "{2}", hi < 0 gives "{2,}", and hi > lo gives "{2,4}".
        if (re.hi != re.lo) out += ',';
        if (re.hi > re.lo) out += std::to_string(re.hi);
        out += plain ? "}" : "\\}";
        break;
    }
    }
}

struct GeneratorOptions {
    bool edges = true;            // \b and \B (the backtracking matcher sees the text ends otherwise)
    bool group_intervals = true;  // intervals over more than one byte or set
    bool stacked = false;         // operators applied to operators without a group, half the time
};

// Random trees over a small alphabet, in the dialect's vocabulary.
class Generator {
  public:
    // mt19937 is deterministic, so the same seed, dialect and options give the same patterns and
    // subjects.
    Generator(uint32_t seed, SyntaxBits syntax, GeneratorOptions options = {})
        : rng_(seed), syntax_(syntax), options_(options) {}

    Re pattern() { return node(3); }

    // The length is chosen from 0 to max_length. Repeating a and b makes them likelier than the
    // other bytes. About one non-empty subject in twenty gets a NUL at a random position.
    std::string subject(int max_length) {
        static const char alphabet[] = "aaabbbc0_ \n-.";
        int n = pick(max_length + 1);
        std::string s;
        for (int i = 0; i < n; i++) s += alphabet[pick(sizeof alphabet - 1)];
        if (pick(20) == 0 && n > 0) s[pick(n)] = '\0';
        return s;
    }

    // n must be positive, because a modulus of zero is undefined.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  private:
    Re leaf() {
        static const char bytes[] = "abc0_ \n-.*(";
        // Half the leaves are bytes, three tenths of them taken from "abc" alone. Three tenths are
        // sets, one tenth is empty, and one tenth is an anchor.
        int r = pick(10);
        if (r < 5) return re_of(Kind::Byte, bytes[pick(r < 3 ? 3 : sizeof bytes - 1)]);
        if (r < 8) return set();
        if (r < 9) return re_of(Kind::Empty);
        Re a = re_of(Kind::Anchor);
        bool words = !(syntax_ & SYN_NO_WORD_OPERATORS);
        a.anchor = static_cast<Anchor>(pick(!words ? 2 : options_.edges ? 8 : 6));
        return a;
    }

    Re set() {
        Re s = re_of(Kind::Set);
        s.set.assign(256, false);
        auto add = [&](bool (*member)(int)) {
            for (int b = 0; b < 256; b++)
                if (member(b)) s.set[b] = true;
        };
        // Cases 1 and 2 fall through to the random bracket when the dialect lacks word operators
        // or class names.
        int r = pick(8);
        bool words = !(syntax_ & SYN_NO_WORD_OPERATORS);
        if (r == 0) {
            s.set_text = ".";
            s.set.assign(256, true);
            // Under SYN_DOT_NOT_NUL, dot matches every byte but NUL.
            if (syntax_ & SYN_DOT_NOT_NUL) s.set[0] = false;
        } else if (r == 1 && words) {
            s.set_text = pick(2) ? "\\w" : "\\W";
            add([](int b) { return word_byte(b) || b == '_'; });
            if (s.set_text == "\\W") s.set.flip();
        } else if (r == 2 && (syntax_ & SYN_CLASS_NAMES)) {
            s.set_text = "[[:alpha:][:space:]]";
            add([](int b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= 9 && b <= 13) || b == ' '; });
        } else if (r == 3) {
            s.set_text = "[a-c]";
            add([](int b) { return b >= 'a' && b <= 'c'; });
        } else {
            static const char members[] = "abc0_ \n-.]^\\";
            bool negate = pick(3) == 0;
            std::string text = negate ? "[^" : "[";
            int n = 1 + pick(3);
            for (int i = 0; i < n; i++) {
                char c = members[pick(sizeof members - 1)];
                // These four bytes are escaped inside brackets. The same member may be drawn
                // twice. Negation flips all 256 flags once every member is set.
                if (c == ']' || c == '^' || c == '\\' || c == '-') text += '\\';
                text += c;
                s.set[static_cast<unsigned char>(c)] = true;
            }
            s.set_text = text + "]";
            if (negate) s.set.flip();
        }
        return s;
    }

    Re node(int depth) {
        // A leaf at depth 0, and one time in three otherwise. The rest are four tenths
        // concatenations of 2 to 4 operands, two tenths alternations of 2 to 3, and four tenths
        // unary operators.
        if (depth == 0 || pick(3) == 0) return leaf();
        int r = pick(10);
        if (r < 4) {
            Re c = re_of(Kind::Concat);
            int n = 2 + pick(3);
            for (int i = 0; i < n; i++) c.kids.push_back(node(depth - 1));
            return c;
        }
        if (r < 6) {
            Re a = re_of(Kind::Alt);
            int n = 2 + pick(2);
            for (int i = 0; i < n; i++) a.kids.push_back(node(depth - 1));
            return a;
        }
        static const Kind unary[] = {Kind::Star, Kind::Plus, Kind::Optional, Kind::Repeat};
        // Repeat is drawn only when the dialect has intervals.
        Re u = re_of(unary[pick((syntax_ & SYN_INTERVALS) ? 4 : 3)]);
        bool atom_only = u.kind == Kind::Repeat && !options_.group_intervals;
        // Without group_intervals the interval's operand is a set or one of a, b, c, so it is
        // written without a group.
        u.kids.push_back(atom_only ? (pick(2) ? set() : re_of(Kind::Byte, "abc"[pick(3)])) : node(depth - 1));
        u.stacked = options_.stacked && pick(2);
        if (u.kind == Kind::Repeat) {
            u.lo = pick(3);
            int shape = pick(3);
            // The three shapes are an exact count, an unbounded count, or an upper bound one or
            // two above lo. For example, lo 2 with shape 2 and an extra 1 gives "{2,4}".
            u.hi = shape == 0 ? u.lo : shape == 1 ? -1 : u.lo + 1 + pick(2);
            if (u.lo == 0 && u.hi == 0) u.hi = 1;  // {0} is X* here, not nothing
        }
        return u;
    }

    std::mt19937 rng_;
    SyntaxBits syntax_;
    GeneratorOptions options_;
};

inline std::string text_of(const Re &re, SyntaxBits syntax) {
    std::string out;
    render(re, syntax, out);
    return out;
}

// Shows newlines and NULs as escapes for failure messages; every other byte is copied unchanged.
inline std::string printable(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

}  // namespace doro
