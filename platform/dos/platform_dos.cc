// The DOS platform layer, emulated on the Linux host: the program names
// itself by its command's base name without extension, lower-cased; reads
// are at most 16384 bytes; program files are searched along a ';'-separated
// path; ':', '\' and '/' separate directories; the user and group ids are
// 42 and the parent process and process group numbers 0.
//
// Two habits of the DOS extender's run-time library show in what programs
// see, and are emulated here:
//
// Text-mode reads.  Every descriptor is read in text mode: carriage returns
// are dropped and a Ctrl-Z byte is the end of the file.  A file is stepped
// back to its Ctrl-Z after each read that meets it, so every later read
// meets it first and returns 0 with no state kept; a pipe or terminal
// cannot step back, so its descriptor is remembered as ended, together with
// the identity of what it reads (a later descriptor of the same number that
// reads something else is not ended).
//
// Command pipes without concurrency.  DOS runs one program at a time, so a
// command pipe is a temporary file: a pipe for reading runs its command to
// completion when it is opened, with the output going to the file, and
// hands out the file from its start; a pipe for writing hands out the file
// to collect the output and runs the command on it when it is closed.  The
// close gives 0, or -1 when the command could not be run, never the
// command's exit code.  The temporary file is created with an unpredictable
// name, exclusively and for its owner only, in the directory named by TMPDIR,
// TEMP or TMP (the first that is set and not empty; else the host's
// temporary directory, standing in for DOS's "c:/"), and it is unlinked as
// soon as it is created: only descriptors reach it afterwards, so it is gone
// whatever way the command or doro ends.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/pc/pc.h"

namespace doro {


// Largest read area: the run-time library's transfer buffer.
constexpr long DOS_READ_SIZE = 16384;

long preferred_read_size(int fd, struct stat *st) { return pc_read_size(fd, st, DOS_READ_SIZE); }

size_t platform_token_skip(const char *, size_t) { return 0; }

// ===========================================================================
// Text-mode reads
// ===========================================================================

constexpr char CTRL_Z = 0x1a;

// A pipe or terminal descriptor that has delivered its Ctrl-Z.
struct EndedStream {
    int fd;
    dev_t device;
    ino_t inode;
};
// Few programs meet a Ctrl-Z on more than one pipe, so a list will do.
static std::vector<EndedStream> ended_streams;

// True when `fd` is a pipe or terminal that has met its Ctrl-Z; an entry
// whose descriptor now reads something else is dropped.
static bool stream_has_ended(int fd) {
    for (size_t i = 0; i < ended_streams.size(); i++) {
        if (ended_streams[i].fd != fd) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == ended_streams[i].device && st.st_ino == ended_streams[i].inode)
            return true;
        ended_streams.erase(ended_streams.begin() + static_cast<long>(i));
        return false;
    }
    return false;
}

// Remembers that `fd` met a Ctrl-Z; a seekable file is stepped back to it
// instead (`unread` bytes after it were read).
static void mark_end(int fd, size_t unread) {
    int saved = errno;
    if (lseek(fd, -static_cast<off_t>(unread), SEEK_CUR) < 0) {
        struct stat st;
        if (fstat(fd, &st) == 0) ended_streams.push_back({fd, st.st_dev, st.st_ino});
    }
    errno = saved;
}

// Removes every carriage return from the `length` bytes; the new length.
static size_t drop_returns(char *buf, size_t length) {
    char *cr = static_cast<char *>(std::memchr(buf, '\r', length));
    if (cr == nullptr) return length;
    char *out = cr;
    for (const char *in = cr + 1, *end = buf + length; in < end; in++)
        if (*in != '\r') *out++ = *in;
    return static_cast<size_t>(out - buf);
}

ssize_t platform_read(int fd, char *buf, size_t size) {
    if (!ended_streams.empty() && stream_has_ended(fd)) return 0;
    for (;;) {
        ssize_t n = host_read(fd, buf, size);
        if (n <= 0) return n;
        size_t length = static_cast<size_t>(n);
        if (char *z = static_cast<char *>(std::memchr(buf, CTRL_Z, length))) {
            size_t kept = static_cast<size_t>(z - buf);
            mark_end(fd, length - kept);
            return static_cast<ssize_t>(drop_returns(buf, kept));  // 0 when nothing came before it
        }
        length = drop_returns(buf, length);
        if (length > 0) return static_cast<ssize_t>(length);
        // only carriage returns: read on, since 0 would mean the end
    }
}

// ===========================================================================
// Command pipes through temporary files
// ===========================================================================

struct CommandPipe {
    int collected = -1;    // a pipe for writing: the file that collects its input
    std::string command;   // ... and the command to run on it
    int error = 0;         // why the command could not be run, or 0

    CommandPipe() = default;
    CommandPipe(const CommandPipe &) = delete;
    CommandPipe &operator=(const CommandPipe &) = delete;
    ~CommandPipe() {
        if (collected >= 0) close(collected);
    }
};

// The directory for temporary files.
static const char *temp_directory() {
    for (const char *name : {"TMPDIR", "TEMP", "TMP"}) {
        const char *dir = std::getenv(name);
        if (dir != nullptr && *dir != '\0') return dir;
    }
    return P_tmpdir;  // DOS would use "c:/", which does not exist here
}

// Creates a temporary file that only its descriptor reaches: read-write,
// close-on-exec, owner-only; -1 with errno set.
static int anonymous_temp_file() {
    const char *dir = temp_directory();
    std::string path = dir;
    if (!is_directory_separator(static_cast<unsigned char>(path.back()))) path += '/';
    path += "doroXXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
    return fd;
}

// Runs `command` through the command processor with the given standard
// input and output (-1: doro's own); 0, or the error number when it could
// not be run.
static int run_to_completion(const char *command, int in_fd, int out_fd) {
    pid_t pid = host_spawn(HOST_SHELL, command, in_fd, out_fd);
    if (pid < 0 || host_wait(pid) < 0) return errno;
    return 0;
}

CommandPipe *command_pipe_open(const char *command, bool for_reading, int *fd) {
    int file = anonymous_temp_file();
    if (file < 0) return nullptr;
    auto *p = new CommandPipe;
    if (for_reading) {
        p->error = run_to_completion(command, -1, file);
        if (lseek(file, 0, SEEK_SET) < 0 && p->error == 0) p->error = errno;
    } else {
        p->collected = fcntl(file, F_DUPFD_CLOEXEC, 0);  // outlives the caller's descriptor
        if (p->collected < 0) {
            int saved = errno;
            close(file);
            delete p;
            errno = saved;
            return nullptr;
        }
        p->command = command;
    }
    *fd = file;
    return p;
}

int command_pipe_close(CommandPipe *p) {
    if (p->collected >= 0) {  // the command runs now, reading what was collected
        if (lseek(p->collected, 0, SEEK_SET) < 0)
            p->error = errno;
        else
            p->error = run_to_completion(p->command.c_str(), p->collected, -1);
    }
    int error = p->error;
    delete p;
    if (error == 0) return 0;
    errno = error;
    return -1;
}

// A command that writes into a file cannot meet a closed pipe.
bool command_ended_by_closed_pipe(int) { return false; }

int run_command(const char *command) { return std::system(command); }

// ===========================================================================
// Process identity and time
// ===========================================================================

constexpr long DOS_ID = 42;

long process_number() { return getpid(); }
long parent_process_number() { return 0; }
long process_group_number() { return 0; }
long user_id() { return DOS_ID; }
long effective_user_id() { return DOS_ID; }
long group_id() { return DOS_ID; }
long effective_group_id() { return DOS_ID; }
int group_list(long *, int) { return 0; }

size_t platform_strftime(char *buf, size_t size, const char *format, const struct tm *tm) {
    return std::strftime(buf, size, format, tm);
}

}  // namespace doro
