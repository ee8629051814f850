// Redirections, print and printf, close and fflush, and the closing step at
// exit.
//
// Output goes through C stdio streams.  Decisions, in order of weight:
//
// First, `print` of plain values allocates nothing.  A print list must be
// evaluated whole before anything is written (a function in the list may
// print), and a later expression may invalidate an earlier value: assigning
// $0 rewrites the record text a field points into, assigning a variable
// releases its old value.  Instead of copying every value, each one is held
// in the cheapest safe way: a TEMP result is simply ours, a constant cannot
// change, a counted value (a variable's) gets one more reference, and only a
// field's text is copied -- into a scratch area that every print shares and
// that grows but is never freed.  The last value of a list needs no holding
// at all, so `print $0` and `print x` write straight from the value.
//
// Second, a line of up to 4 KiB is joined in the scratch area and handed to
// the stream in one call, not one per value and separator: each stdio call
// takes the stream's lock, and a short print ran in half the time.
//
// Third, standard output (when not a terminal) and every file stream get a
// 64 KiB buffer; terminals and output pipes are flushed after every record
// as the language wants, everything else only when full.
//
// Fourth, an entry found before a print list is evaluated may be closed by
// that evaluation (a function calling close(), or opening so many files that
// the oldest is closed for its descriptor).  `redirection_changes` counts
// such events; when it moved, the target text is looked up again.
//
// Lookups walk the list comparing lengths, then first bytes, then texts;
// programs keep few redirections open.
#include "io/io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "interp/eval.h"
#include "platform/platform.h"
#include "records/descriptor.h"
#include "records/record.h"
#include "records/special.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/format.h"

namespace doro {

Redirection *redirections;
// Raised whenever an entry is freed or its stream closed: a statement that
// holds an entry across evaluation checks it before writing.
static uint64_t redirection_changes;

// ===========================================================================
// The list
// ===========================================================================

namespace {

struct RedirectKind {
    const char *symbol;
    int flags;
};

}  // namespace

// ORDER NODE: Node_redirect_output, _append, _pipe, _pipein, _input.
constexpr RedirectKind redirect_kinds[] = {
    {">", REDIR_FILE | REDIR_WRITE},
    {">>", REDIR_FILE | REDIR_WRITE | REDIR_APPEND},
    {"|", REDIR_PIPE | REDIR_WRITE},
    {"|", REDIR_PIPE | REDIR_READ},
    {"<", REDIR_FILE | REDIR_READ},
};
static_assert(Node_redirect_append == Node_redirect_output + 1 && Node_redirect_input == Node_redirect_output + 4);

static const RedirectKind &redirect_kind(uint32_t kind) {
    if (kind < Node_redirect_output || kind > Node_redirect_input) internal_error();
    return redirect_kinds[kind - Node_redirect_output];
}

static bool is_standard_stream(const FILE *fp) { return fp == stdout || fp == stderr || fp == stdin; }

static const char *kind_word(const Redirection *rp) { return (rp->redir_flags & REDIR_PIPE) ? "pipe" : "file"; }

static bool same_target(const Redirection *rp, const char *text, size_t len) {
    return rp->target_len == len && rp->target[0] == text[0] && std::memcmp(rp->target, text, len) == 0;
}

static void link_front(Redirection *rp) {
    rp->prev = nullptr;
    rp->next = redirections;
    if (redirections != nullptr) redirections->prev = rp;
    redirections = rp;
}

static void unlink_entry(Redirection *rp) {
    if (rp->prev != nullptr)
        rp->prev->next = rp->next;
    else
        redirections = rp->next;
    if (rp->next != nullptr) rp->next->prev = rp->prev;
}

// Closes `rp->stream` (not a standard one) and frees its buffer: 0, or -1
// with errno set.
static int close_stream(Redirection *rp) {
    int status = std::fclose(rp->stream) == 0 ? 0 : -1;
    rp->stream = nullptr;
    std::free(rp->buffer);
    rp->buffer = nullptr;
    redirection_changes++;
    return status;
}

Redirection *find_redirection(const char *text, size_t len) {
    if (len == 0) return nullptr;
    for (Redirection *rp = redirections; rp != nullptr; rp = rp->next)
        if (same_target(rp, text, len)) return rp;
    return nullptr;
}

// ===========================================================================
// Opening
// ===========================================================================

// A stream over `fd` for the mode; the standard streams stand for their own
// descriptors.  None with errno set (and `fd` closed) on failure.
static FILE *stream_over(int fd, const char *mode, Redirection *rp) {
    if (fd == 1) return stdout;
    if (fd == 2) return stderr;
    if (fd == 0) return stdin;
    FILE *fp = fdopen(fd, mode);
    if (fp == nullptr) {
        int saved = errno;
        close(fd);
        errno = saved;
        return nullptr;
    }
    rp->buffer = static_cast<char *>(checked_malloc(OUTPUT_BUFFER_SIZE, "redirect", "buffer"));
    std::setvbuf(fp, rp->buffer, _IOFBF, OUTPUT_BUFFER_SIZE);
    return fp;
}

static void open_output_file(Redirection *rp, uint32_t kind) {
    bool append = kind == Node_redirect_append || (rp->redir_flags & REDIR_REOPEN_APPEND);
    const char *mode = append ? "a" : "w";
    int fd = open_descriptor(rp->target, mode);
    if (fd < 0) return;
    rp->stream = stream_over(fd, mode, rp);
    if (rp->stream != nullptr && isatty(fd)) rp->redir_flags |= REDIR_UNBUFFERED;
}

// Starts the command with its input coming from a new stream; everything
// written so far is flushed first so it comes before the command's output.
static void open_output_pipe(Redirection *rp) {
    flush_all_output();
    errno = 0;
    int fd;
    CommandPipe *pipe = command_pipe_open(rp->target, false, &fd);
    if (pipe == nullptr) return;
    FILE *fp = fdopen(fd, "w");
    if (fp == nullptr) {
        int saved = errno;
        close(fd);
        command_pipe_close(pipe);
        errno = saved;
        return;
    }
    rp->stream = fp;
    rp->pipe_stream = pipe;
    rp->redir_flags |= REDIR_UNBUFFERED;
}

bool open_input_pipe(Redirection *rp) {
    int fd;
    CommandPipe *pipe = command_pipe_open(rp->target, true, &fd);
    if (pipe == nullptr) return false;
    rp->input = iop_alloc(fd, rp->target, nullptr);
    rp->pipe_stream = pipe;
    return true;
}

int close_input_pipe(Redirection *rp) {
    int status = close_source(rp->input);  // closes the descriptor: the command sees its end
    rp->input = nullptr;
    int pipe_status = command_pipe_close(rp->pipe_stream);
    rp->pipe_stream = nullptr;
    return status < 0 ? status : pipe_status;
}

// The first entry for the text that suits the kind: same flags (apart from
// the state bits), or for `>` and `>>` any output file entry, so the two
// share one open file.
static Redirection *find_entry(const char *text, size_t len, uint32_t kind, int wanted) {
    constexpr int state_bits = REDIR_UNBUFFERED | REDIR_AT_EOF;
    bool output_file = kind == Node_redirect_output || kind == Node_redirect_append;
    for (Redirection *rp = redirections; rp != nullptr; rp = rp->next) {
        if (!same_target(rp, text, len)) continue;
        if ((rp->redir_flags & ~state_bits) == wanted) return rp;
        if (output_file && (rp->redir_flags & (REDIR_FILE | REDIR_WRITE)) == (REDIR_FILE | REDIR_WRITE)) return rp;
    }
    return nullptr;
}

// The target text of a redirection node, whose expression gave `v`,
// checked: lint warnings, and fatal for an empty name.  The caller frees
// the TEMP value.
static Node *redirection_target(Node *redir, Node *v) {
    const char *symbol = redirect_kind(redir->type).symbol;
    if (opt_lint && (v->flags & (NUMBER | STRING)) == NUMBER)
        warning_message("expression in `%s' redirection only has numeric value", symbol);
    to_string(v);
    if (v->str_len == 0 || v->stptr[0] == '\0')
        fatal_message("expression for `%s' redirection has null string value", symbol);
    if (opt_lint && v->str_len == 1 && (v->stptr[0] == '0' || v->stptr[0] == '1'))
        warning_message("filename `%s' for `%s' redirection may be result of logical expression", v->stptr, symbol);
    return v;
}

// The entry for an evaluated, checked target text, opened if needed.
static Redirection *redirect_text(uint32_t kind, const char *text, size_t len, int *errslot) {
    int wanted = redirect_kind(kind).flags;
    Redirection *rp = find_entry(text, len, kind, wanted);
    if (rp == nullptr) {
        rp = static_cast<Redirection *>(checked_malloc(sizeof *rp, "redirect", "rp"));
        rp->target = static_cast<char *>(checked_malloc(len + 2, "redirect", "str"));
        std::memcpy(rp->target, text, len);
        rp->target[len] = '\0';
        rp->target_len = len;
        rp->redir_flags = wanted;
        rp->stream = nullptr;
        rp->pipe_stream = nullptr;
        rp->input = nullptr;
        rp->buffer = nullptr;
        link_front(rp);
    }
    while (rp->stream == nullptr && rp->input == nullptr) {
        if (rp->redir_flags & REDIR_AT_EOF) return rp;  // getline reports the end
        errno = 0;
        switch (kind) {
        case Node_redirect_output:
        case Node_redirect_append: open_output_file(rp, kind); break;
        case Node_redirect_pipe: open_output_pipe(rp); break;
        case Node_redirect_pipein: open_input_pipe(rp); break;
        case Node_redirect_input: rp->input = open_source(rp->target, "r", nullptr); break;
        default: internal_error();
        }
        if (rp->stream != nullptr || rp->input != nullptr) {
            unlink_entry(rp);  // (re)opened: newest
            link_front(rp);
            break;
        }
        // Out of descriptors: give up an output file and try again.  A
        // command needs two descriptors, so this may run twice.
        if (errno == EMFILE || errno == ENFILE) {
            close_lru_file();
            continue;
        }
        if (errslot != nullptr) *errslot = errno;
        if (kind == Node_redirect_input) return nullptr;  // getline gives -1
        if (kind == Node_redirect_pipe)
            fatal_message("can't open pipe (\"%s\") for output (%s)", rp->target, std::strerror(errno));
        if (kind == Node_redirect_pipein)
            fatal_message("can't open pipe (\"%s\") for input (%s)", rp->target, std::strerror(errno));
        fatal_message("can't redirect %s `%s' (%s)", "to", rp->target, std::strerror(errno));
    }
    return rp;
}

// The entry the last redirection found open, and the change count then: a
// loop such as `while ((getline line < f) > 0)` finds its entry without the
// list walk and the open checks, while no entry was freed or closed since.
// `last_name` is the value its target expression had, when that was a
// constant or a counted exact text, held so that it can be neither freed
// nor changed in place: the same value again is the same target, known
// without looking at the text.
static Redirection *last_found;
static uint32_t last_found_kind;
static uint64_t last_found_changes;
static Node *last_name;

Redirection *redirect(Node *redir, int *errslot) {
    Node *v = tree_eval(redir->left);
    Redirection *rp = last_found;
    bool usable = rp != nullptr && last_found_changes == redirection_changes && last_found_kind == redir->type &&
                  (rp->stream != nullptr || rp->input != nullptr);
    if (usable && v == last_name && !opt_lint) return rp;  // checked when it was held
    v = redirection_target(redir, v);
    if (!usable || !same_target(rp, v->stptr, v->str_len)) {
        rp = redirect_text(redir->type, v->stptr, v->str_len, errslot);
        last_found = rp;
        last_found_kind = redir->type;
        last_found_changes = redirection_changes;
    }
    if (v != last_name) {
        release_node(last_name);
        last_name = nullptr;
        if ((v->flags & STR) && v->str_fmt == -1 && !(v->flags & (TEMP | FIELD)) &&
            (v->flags & (PERM | MALLOC)))
            last_name = (v->flags & PERM) ? v : dupnode(v);
    }
    free_temp(v);
    return rp;
}

void close_lru_file() {
    Redirection *rp = redirections;
    while (rp != nullptr && rp->next != nullptr) rp = rp->next;
    for (; rp != nullptr; rp = rp->prev) {
        if (rp->stream == nullptr || !(rp->redir_flags & REDIR_FILE) || is_standard_stream(rp->stream)) continue;
        rp->redir_flags |= REDIR_REOPEN_APPEND;
        errno = 0;
        if (close_stream(rp) != 0) warning_message("close of \"%s\" failed (%s).", rp->target, std::strerror(errno));
        return;
    }
    fatal_message("too many pipes or input files open");
}

// ===========================================================================
// Closing and flushing
// ===========================================================================

void set_ERRNO(const char *text) {
    Node *old = ERRNO_node->value;
    ERRNO_node->value = make_str_node(text, std::strlen(text), 0);
    release_node(old);
}

int close_redirection(Redirection *rp, bool warn) {
    if (is_standard_stream(rp->stream)) return 0;  // shared with the rest of the run
    errno = 0;
    int status = 0;
    if (rp->stream != nullptr) {
        if (rp->redir_flags & REDIR_PIPE) {
            close_stream(rp);  // the command sees the end of its input
            status = command_pipe_close(rp->pipe_stream);
        } else {
            status = close_stream(rp);
        }
    } else if (rp->input != nullptr) {
        if (rp->redir_flags & REDIR_PIPE) {
            status = close_input_pipe(rp);
        } else {
            status = close_source(rp->input);
            rp->input = nullptr;
        }
    }
    if (status != 0) {
        const char *reason = std::strerror(errno);
        // Output that never reached its file is lost: said whatever the
        // lint setting, once per file.
        if ((rp->redir_flags & (REDIR_FILE | REDIR_WRITE | REDIR_WRITE_REPORTED)) == (REDIR_FILE | REDIR_WRITE))
            warning_message("error writing file \"%s\" (%s)", rp->target, reason);
        if (opt_lint)
            warning_message("failure status (%d) on %s close of \"%s\" (%s)", status, kind_word(rp), rp->target, reason);
        if (!opt_traditional) set_ERRNO(reason);
    }
    if (warn) warning_message("no explicit close of %s `%s' provided", kind_word(rp), rp->target);
    unlink_entry(rp);
    std::free(rp->target);
    std::free(rp);
    redirection_changes++;
    return status;
}

// Flushes standard output and standard error; the number that failed.
static int flush_standard_streams() {
    int failures = 0;
    if (std::fflush(stdout) != 0) {
        warning_message("error writing standard output (%s)", std::strerror(errno));
        failures++;
    }
    if (std::fflush(stderr) != 0) {
        warning_message("error writing standard error (%s)", std::strerror(errno));
        failures++;
    }
    return failures;
}

int flush_all_output() {
    errno = 0;
    int failures = flush_standard_streams();
    for (Redirection *rp = redirections; rp != nullptr; rp = rp->next) {
        if (!(rp->redir_flags & REDIR_WRITE) || rp->stream == nullptr) continue;
        if (std::fflush(rp->stream) != 0) {
            warning_message("%s flush of \"%s\" failed (%s).", kind_word(rp), rp->target, std::strerror(errno));
            rp->redir_flags |= REDIR_WRITE_REPORTED;
            failures++;
        }
    }
    return failures;
}

int close_all_at_exit() {
    errno = 0;
    int failures = 0;
    for (Redirection *rp = redirections, *next; rp != nullptr; rp = next) {
        next = rp->next;
        // A command whose output was not read to its end dies of the closed
        // pipe ("yes" | getline): that is not a failure of the run.
        bool read_pipe = (rp->redir_flags & (REDIR_PIPE | REDIR_READ)) == (REDIR_PIPE | REDIR_READ);
        bool lost_output = rp->redir_flags & REDIR_WRITE_REPORTED;  // a flush failed earlier
        int status = close_redirection(rp, opt_lint != 0);
        if ((status != 0 && !(read_pipe && command_ended_by_closed_pipe(status))) || lost_output) failures++;
    }
    return failures + flush_standard_streams();
}

static char stdout_buffer[OUTPUT_BUFFER_SIZE];

// Standard output is a terminal (then flushed after every record written).
static bool output_is_tty;

void init_output() {
    output_is_tty = isatty(1);
    if (!output_is_tty) std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
}

// ===========================================================================
// Writing
// ===========================================================================

[[noreturn]] static void write_failed(const char *caller, Redirection *rp) {
    int e = errno;
    if (rp != nullptr) rp->redir_flags |= REDIR_WRITE_REPORTED;
    fatal_message("%s to \"%s\" failed (%s)", caller, rp != nullptr ? rp->target : "standard output",
                  e != 0 ? std::strerror(e) : "reason unknown");
}

void guarded_write(const void *bytes, size_t size, size_t count, FILE *stream, const char *caller,
                   Redirection *rp, bool flush) {
    errno = 0;
    if (std::fwrite(bytes, size, count, stream) != count) write_failed(caller, rp);
    if (flush && ((stream == stdout && output_is_tty) || (rp != nullptr && (rp->redir_flags & REDIR_UNBUFFERED)))) {
        if (std::fflush(stream) != 0 || std::ferror(stream)) write_failed(caller, rp);
    }
}

// ===========================================================================
// print and printf
// ===========================================================================

// The scratch area for field texts held by print lists; nested prints (from
// functions in a list) stack above their caller's texts.
static char *print_scratch;
static size_t print_scratch_size;
static size_t print_scratch_top;

namespace {

// Restores the scratch top when a statement ends, also when a `next` or
// `exit` in a function of the list unwinds through it.
struct ScratchMark {
    size_t saved = print_scratch_top;
    ~ScratchMark() { print_scratch_top = saved; }
};

}  // namespace

// Room for `len` more bytes at the scratch top: their offset.  May move the
// area, so texts in it are located by offset.
static size_t scratch_reserve(size_t len) {
    size_t at = print_scratch_top;
    if (len > print_scratch_size - at)
        print_scratch = grow_array(print_scratch, &print_scratch_size, at + len, 1024, "do_print", "scratch");
    print_scratch_top = at + len;
    return at;
}

static size_t scratch_copy(const char *text, size_t len) {
    size_t at = scratch_reserve(len);
    if (len != 0) std::memcpy(print_scratch + at, text, len);  // the area is none until a first byte
    return at;
}

namespace {

// A value kept until it is written: a node whose text is taken at write
// time, or bytes in the scratch area (`node` none).
struct KeptText {
    Node *node;
    size_t at;
    size_t len;
    bool release;  // a TEMP or a reference of ours to give up
};

}  // namespace

// Holds `v` (already converted to text) safe across later evaluation.
// Fills `*h` in place: returning the record made the caller copy it back
// through a store-forwarding stall, a fifth of a short print.
static void keep_text(Node *v, KeptText *h) {
    h->at = 0;
    h->len = 0;
    if (v->flags & TEMP) {
        h->node = v;
        h->release = true;
    } else if (v->flags & FIELD) {
        h->node = nullptr;
        h->len = v->str_len;
        h->at = scratch_copy(v->stptr, v->str_len);
        h->release = false;
    } else if (v->flags & PERM) {
        h->node = v;
        h->release = false;
    } else {
        h->node = pin_value(v);
        h->release = true;
    }
}

static void release_kept(const KeptText &h) {
    if (h.release) release_node(h.node);
}

// A TEMP string of `v`'s text under OFMT, made in a copy: the value's own
// text stays its CONVFMT text (and so do texts others point into).
static Node *ofmt_copy(Node *v) {
    Node *copy = make_number_node(v->num_value, MALLOC | NUM | NUMBER);
    format_val(OFMT_text, OFMT_index, copy);
    copy->flags = MALLOC | TEMP | STRING | STR | SCALAR;
    copy->str_fmt = -1;
    free_temp(v);
    return copy;
}

// The text print writes for a value: a number that is not a string goes
// through OFMT (through CONVFMT's cached text when the two are the same).
static inline Node *print_text(Node *v) {
    if ((v->flags & (NUMBER | STRING)) == NUMBER && OFMT_index != CONVFMT_index &&
        !((v->flags & STR) && v->str_fmt == -1))  // an integer's digits are the same text
        return ofmt_copy(v);
    return to_string(v);
}

namespace {

// Where a print or printf writes: standard output, or a redirection entry
// with the held target text, looked up again if entries changed meanwhile.
struct Destination {
    uint32_t kind;
    KeptText target;
    Redirection *rp;
    uint64_t changes;
};

}  // namespace

// Sets up `d` for the statement's redirection (or none); false when there
// is nothing to write to.
static bool open_destination(Node *redir, Destination *d) {
    d->rp = nullptr;
    d->target = {nullptr, 0, 0, false};
    if (redir != nullptr) {
        d->kind = redir->type;
        Node *v = redirection_target(redir, tree_eval(redir->left));
        d->rp = redirect_text(d->kind, v->stptr, v->str_len, nullptr);
        if (d->rp == nullptr || d->rp->stream == nullptr) {
            free_temp(v);
            return false;
        }
        keep_text(v, &d->target);
    }
    d->changes = redirection_changes;
    return true;
}

// The stream to write to now, or none.
static FILE *destination_stream(Destination *d) {
    if (d->rp == nullptr) return stdout;
    if (d->changes != redirection_changes) {
        const KeptText &t = d->target;
        if (t.node != nullptr) {
            to_string(t.node);
            d->rp = redirect_text(d->kind, t.node->stptr, t.node->str_len, nullptr);
        } else {
            d->rp = redirect_text(d->kind, print_scratch + t.at, t.len, nullptr);
        }
        if (d->rp == nullptr) return nullptr;
    }
    return d->rp->stream;
}

// Room for the values of one print list: lists up to this long (nearly all)
// live in the statement's frame.
constexpr int PRINT_LOCAL_VALUES = 8;

namespace {

struct PrintValues {
    KeptText local[PRINT_LOCAL_VALUES];
    KeptText *values = local;
    ~PrintValues() {
        if (values != local) std::free(values);
    }
};

}  // namespace

// Lines up to this long are joined in the scratch area and written with
// one stream call instead of one per piece (each stream call takes the
// stream's lock): with the in-place holding above, `print "abc", 42` runs
// in half the time (250 -> 112 ns on the 2-core build machine).
constexpr size_t PRINT_JOIN_LIMIT = 4096;

// Writes the values joined by OFS and ended by ORS; the stream is flushed
// by the rules of `guarded_write` only when ORS is not empty.
static void write_print_line(KeptText *values, int count, FILE *fp, Redirection *rp) {
    size_t total = current_ORS_len + (count > 1 ? current_OFS_len * static_cast<size_t>(count - 1) : 0);
    for (int i = 0; i < count; i++) {
        KeptText &h = values[i];
        if (h.node != nullptr) h.len = h.node->str_len;
        total += h.len;
    }
    if (total > PRINT_JOIN_LIMIT) {
        for (int i = 0; i < count; i++) {
            if (i > 0 && current_OFS_len > 0) guarded_write(current_OFS, 1, current_OFS_len, fp, "print", rp, false);
            const KeptText &h = values[i];
            guarded_write(h.node != nullptr ? h.node->stptr : print_scratch + h.at, 1, h.len, fp, "print", rp, false);
        }
        if (current_ORS_len > 0) guarded_write(current_ORS, 1, current_ORS_len, fp, "print", rp, true);
        return;
    }
    size_t at = scratch_reserve(total);
    char *p = print_scratch + at;
    for (int i = 0; i < count; i++) {
        if (i > 0) {
            std::memcpy(p, current_OFS, current_OFS_len);
            p += current_OFS_len;
        }
        const KeptText &h = values[i];
        std::memcpy(p, h.node != nullptr ? h.node->stptr : print_scratch + h.at, h.len);
        p += h.len;
    }
    std::memcpy(p, current_ORS, current_ORS_len);
    guarded_write(print_scratch + at, 1, total, fp, "print", rp, current_ORS_len > 0);
}

void do_print(Node *tree) {
    ScratchMark mark;
    Destination dest;
    if (!open_destination(tree->right, &dest)) return;

    int count = 0;
    for (Node *cell = tree->left; cell != nullptr; cell = cell->right) count++;
    PrintValues space;
    if (count > PRINT_LOCAL_VALUES)
        space.values = static_cast<KeptText *>(
            checked_malloc(static_cast<size_t>(count) * sizeof(KeptText), "do_print", "t"));
    KeptText *values = space.values;

    // Evaluate all first: a function in the list may itself print.  The last
    // value is written before anything else can run, so it is not held.
    int i = 0;
    for (Node *cell = tree->left; cell != nullptr; cell = cell->right, i++) {
        Node *v = print_text(tree_eval(cell->left));
        if (cell->right != nullptr)
            keep_text(v, &values[i]);
        else
            values[i] = {v, 0, 0, (v->flags & TEMP) != 0};
    }

    FILE *fp = destination_stream(&dest);
    if (fp != nullptr) write_print_line(values, count, fp, dest.rp);
    for (i = 0; i < count; i++) release_kept(values[i]);
    release_kept(dest.target);
}

void do_printf(Node *tree) {
    Node *list = tree->left;
    if (list == nullptr) {
        if (!opt_traditional) fatal_message("printf: no arguments");
        if (opt_lint) warning_message("printf: no arguments");
        return;
    }
    ScratchMark mark;
    Destination dest;
    if (!open_destination(tree->right, &dest)) return;

    // The format is read while the arguments are evaluated, so it must
    // outlive them; a field's text is copied (the scratch area may move).
    Node *format = to_string(tree_eval(list->left));
    KeptText held;
    if ((format->flags & (TEMP | FIELD)) == FIELD)
        held = {temp_string(format->stptr, format->str_len), 0, 0, true};
    else
        keep_text(format, &held);
    Node *out = format_tree(held.node->stptr, held.node->str_len, list->right, tree_eval);
    release_kept(held);

    FILE *fp = destination_stream(&dest);
    if (fp != nullptr) guarded_write(out->stptr, 1, out->str_len, fp, "printf", dest.rp, true);
    release_node(out);
    release_kept(dest.target);
}

// ===========================================================================
// close() and fflush()
// ===========================================================================

Node *do_close(Node *args) {
    Node *arg = args->left;
    Node *v = to_string(tree_eval(arg));
    int status = 0;
    Redirection *rp = find_redirection(v->stptr, v->str_len);
    if (rp != nullptr) {
        std::fflush(stdout);
        status = close_redirection(rp, false);
    } else {
        Node *name = FILENAME_node->value;
        bool is_filename = arg == FILENAME_node ||
                           (to_string(name)->str_len == v->str_len && std::memcmp(name->stptr, v->stptr, v->str_len) == 0);
        if (is_filename)
            next_main_source(true);  // reading goes on with the next operand
        else if (opt_lint)
            warning_message("close: `%.*s' is not an open file or pipe", static_cast<int>(v->str_len), v->stptr);
    }
    free_temp(v);
    return temp_number(status);
}

Node *do_fflush(Node *args) {
    if (args == nullptr) return temp_number(std::fflush(stdout) != 0 ? -1 : 0);
    Node *v = to_string(tree_eval(args->left));
    int status;
    Redirection *rp;
    if (v->str_len == 0) {
        status = flush_all_output();
    } else if ((rp = find_redirection(v->stptr, v->str_len)) != nullptr) {
        if (!(rp->redir_flags & (REDIR_WRITE | REDIR_APPEND))) {
            warning_message("fflush: cannot flush: %s `%s' opened for reading, not writing", kind_word(rp), v->stptr);
            status = 1;
        } else if (rp->stream != nullptr) {
            status = std::fflush(rp->stream) != 0 ? -1 : 0;
        } else {
            status = 1;
        }
    } else if (v->str_len == 11 && std::memcmp(v->stptr, "/dev/stdout", 11) == 0) {
        status = std::fflush(stdout) != 0 ? -1 : 0;
    } else if (v->str_len == 11 && std::memcmp(v->stptr, "/dev/stderr", 11) == 0) {
        status = std::fflush(stderr) != 0 ? -1 : 0;
    } else {
        warning_message("fflush: `%s' is not an open file or pipe", v->stptr);
        status = 1;
    }
    free_temp(v);
    return temp_number(status);
}

}  // namespace doro
