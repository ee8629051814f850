// Fuzz target `records`: RS, FS or FIELDWIDTHS and data through the record
// reader and the field splitters, reading through a small read area so
// that records straddle refills.  The input is: a byte giving the read size
// (1 to 64 bytes), a byte whose bits say which of RS, FS and FIELDWIDTHS
// follow (1, 2, 4) and whether to run --posix (8), --traditional (16) or
// --csv (32), then each chosen setting followed by a NUL byte, then the
// data.  A fixed program reads every record, counts and measures the
// fields, assigns a field (rebuilding $0) and NF, and prints a summary.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/main.h"
#include "sandbox.h"

namespace {

constexpr unsigned TIME_BUDGET = 2;

const char program[] =
    "{ s = s NF \":\" length(RT) \"|\"; for (i = 1; i <= NF; i++) s = s length($i) \",\"\n"
    "  if (NR % 3 == 0) { $2 = \"x\"; s = s $0 } else if (NR % 3 == 1) { NF = 2; s = s $0 }\n"
    "  if (length(s) > 4096) s = substr(s, 2049) }\n"
    "END { print NR, s }\n";

long read_size = 64;

struct Run {
    std::vector<std::string> options;
};

void run_records(void *arg) {
    auto *run = static_cast<Run *>(arg);
    std::vector<char *> argv;
    static char name[] = "doro", f[] = "-f", prog[] = "prog.awk", dashes[] = "--", input[] = "input.txt";
    argv.push_back(name);
    for (std::string &o : run->options) argv.push_back(o.data());
    for (char *a : {f, prog, dashes, input}) argv.push_back(a);
    argv.push_back(nullptr);
    doro::main_program(static_cast<int>(argv.size()) - 1, argv.data());
}

}  // namespace

// Every source reads through the read area the input chose.
extern "C" long __real__ZN4doro19preferred_read_sizeEiP4stat(int fd, struct stat *st);
extern "C" long __wrap__ZN4doro19preferred_read_sizeEiP4stat(int fd, struct stat *st) {
    long size = __real__ZN4doro19preferred_read_sizeEiP4stat(fd, st);
    return size > read_size ? read_size : size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    read_size = 1 + data[0] % 64;
    unsigned mode = data[1];
    const char *p = reinterpret_cast<const char *>(data) + 2;
    const char *end = reinterpret_cast<const char *>(data) + size;
    Run run;
    static const char *const names[] = {"RS", "FS", "FIELDWIDTHS"};
    for (int k = 0; k < 3; k++) {
        if (!(mode & (1u << k))) continue;
        const char *nul = static_cast<const char *>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
        if (nul == nullptr) return 0;
        run.options.push_back(std::string("-v") + names[k] + "=" + std::string(p, nul));
        p = nul + 1;
    }
    if (mode & 8) run.options.emplace_back("--posix");
    if (mode & 16) run.options.emplace_back("--traditional");
    if (mode & 32) run.options.emplace_back("--csv");
    doro_fuzz::write_scratch_file("prog.awk", program, sizeof program - 1);
    doro_fuzz::write_scratch_file("input.txt", p, static_cast<size_t>(end - p));
    doro_fuzz::run_sandboxed(run_records, &run, TIME_BUDGET);
    return 0;
}
