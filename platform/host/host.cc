// Services of the Linux host shared by the platform layers.
#include "platform/host/host.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace doro {

ssize_t host_read(int fd, char *buf, size_t size) {
    ssize_t n;
    do {
        n = read(fd, buf, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

struct HostPipe {
    pid_t pid;
};

HostPipe *host_pipe_open(const char *command, bool for_reading, int *fd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    pid_t pid = fork();
    if (pid < 0) {
        int saved = errno;
        close(ends[0]);
        close(ends[1]);
        errno = saved;
        return nullptr;
    }
    if (pid == 0) {
        int child_end = for_reading ? ends[1] : ends[0];
        int target = for_reading ? 1 : 0;
        if (dup2(child_end, target) < 0) _exit(127);
        execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(for_reading ? ends[1] : ends[0]);
    *fd = for_reading ? ends[0] : ends[1];
    return new HostPipe{pid};
}

int host_pipe_close(HostPipe *p) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(p->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    delete p;
    return r < 0 ? -1 : status;
}

}  // namespace doro
