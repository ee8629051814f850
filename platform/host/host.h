// Services of the Linux host that the three platform layers share: plain
// descriptor reads, real command pipes, process identity.  A layer calls
// these where its own platform behaves like the host.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace doro {

struct HostPipe;
ssize_t host_read(int fd, char *buf, size_t size);
HostPipe *host_pipe_open(const char *command, bool for_reading, int *fd);
// Waits for the command; the caller has closed the descriptor.
int host_pipe_close(HostPipe *pipe);

}  // namespace doro
