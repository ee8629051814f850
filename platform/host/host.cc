// Services of the Linux host shared by the platform layers.
#include "platform/host/host.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace doro {

int descriptor_name_number(const char *name) {
    if (std::strncmp(name, "/dev/", 5) != 0) return -1;
    const char *rest = name + 5;
    if (std::strcmp(rest, "stdin") == 0) return 0;
    if (std::strcmp(rest, "stdout") == 0) return 1;
    if (std::strcmp(rest, "stderr") == 0) return 2;
    if (std::strncmp(rest, "fd/", 3) != 0 || rest[3] == '\0') return -1;
    char *end;
    long fd = std::strtol(rest + 3, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1000000 || !(rest[3] >= '0' && rest[3] <= '9')) return -1;
    return static_cast<int>(fd);
}

ssize_t host_read(int fd, char *buf, size_t size) {
    ssize_t n;
    do {
        n = read(fd, buf, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// posix_spawn reports an interpreter that cannot be executed as an error
// instead of a child that exits with 127, so callers can tell "the command
// failed" from "the command could not be run".
pid_t host_spawn(Interpreter shell, const char *command, int in_fd, int out_fd) {
    posix_spawn_file_actions_t actions;
    int err = posix_spawn_file_actions_init(&actions);
    if (err == 0 && in_fd >= 0) err = posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    if (err == 0 && out_fd >= 0) err = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    pid_t pid = -1;
    if (err == 0) {
        const char *slash = std::strrchr(shell.path, '/');
        const char *name = slash != nullptr ? slash + 1 : shell.path;  // as the shell's $0
        char *args[] = {const_cast<char *>(name), const_cast<char *>(shell.option), const_cast<char *>(command),
                        nullptr};
        err = posix_spawn(&pid, shell.path, &actions, nullptr, args, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return pid;
}

int host_wait(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : status;
}

struct HostPipe {
    pid_t pid;
};

HostPipe *host_pipe_open(Interpreter shell, const char *command, bool for_reading, int *fd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    int mine = for_reading ? ends[0] : ends[1];
    int theirs = for_reading ? ends[1] : ends[0];
    pid_t pid = host_spawn(shell, command, for_reading ? -1 : theirs, for_reading ? theirs : -1);
    int saved = errno;
    close(theirs);
    if (pid < 0) {
        close(mine);
        errno = saved;
        return nullptr;
    }
    *fd = mine;
    return new HostPipe{pid};
}

int host_pipe_close(HostPipe *p) {
    int status = host_wait(p->pid);
    delete p;
    return status;
}

}  // namespace doro
