/* Runs a command and, once it has ended, writes "peak_rss_kb N cpu_s T" (its
 * peak resident set size, and that of the children it waited for, and the
 * processor time they used, user and system) as the last line of standard
 * error; exits with the command's status.
 *   peak_rss command [argument...]
 * The runner cannot measure this itself: a child inherits its parent's
 * peak at fork and keeps it across exec, so every AWK started from Python
 * would show at least Python's 14 MB.  This launcher is small. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        fputs("usage: peak_rss command [argument...]\n", stderr);
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) {
        perror("peak_rss: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        perror(argv[1]);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) {
        perror("peak_rss: wait4");
        return 2;
    }
    double cpu = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double)usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    fprintf(stderr, "peak_rss_kb %ld cpu_s %.6f\n", usage.ru_maxrss, cpu);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
