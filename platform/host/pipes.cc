// Command pipes over real pipes, for the layers whose commands run
// concurrently with the program (host and OS/2): the command starts at once
// through the layer's `command_interpreter`, and closing waits for it and
// gives its wait status as the host reports it.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/host.h"

namespace doro {

struct CommandPipe {
    pid_t pid;
};

CommandPipe *command_pipe_open(const char *command, bool for_reading, int *fd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    int mine = for_reading ? ends[0] : ends[1];
    int theirs = for_reading ? ends[1] : ends[0];
    pid_t pid = host_spawn(command_interpreter(), command, for_reading ? -1 : theirs, for_reading ? theirs : -1);
    int saved = errno;
    close(theirs);
    if (pid < 0) {
        close(mine);
        errno = saved;
        return nullptr;
    }
    *fd = mine;
    return new CommandPipe{pid};
}

int command_pipe_close(CommandPipe *p) {
    int status = host_wait(p->pid);
    delete p;
    return status;
}

bool command_ended_by_closed_pipe(int status) {
    if (status == -1) return false;
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGPIPE;
    // A shell that ran the command as its child reports the signal as 128 + its number.
    return WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE;
}

}  // namespace doro
