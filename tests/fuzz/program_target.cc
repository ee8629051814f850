// Fuzz target `program`: the input is an AWK program, then a NUL byte and
// the program's input (no NUL: all program, empty input).  A first program
// line "#opts: ..." may name options from a fixed list (--posix, --lint and
// the like, -F and -v with their values attached).  The program runs as
// `doro [options] -f prog.awk input.txt` in the sandbox (sandbox.h), with
// the platform layer this target was linked with.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/main.h"
#include "sandbox.h"

namespace {

// Seconds a program may run.
constexpr unsigned TIME_BUDGET = 2;

bool allowed_option(const std::string &word) {
    static const char *const plain[] = {"--compat", "--csv", "--lint", "--lint-old", "--posix", "--re-interval",
                                        "--traditional"};
    for (const char *p : plain)
        if (word == p) return true;
    return word.size() > 2 && (word.compare(0, 2, "-F") == 0 || (word.compare(0, 2, "-v") == 0 &&
                                                                  word.find('=') != std::string::npos));
}

// The options of a first line "#opts: ...".
std::vector<std::string> header_options(const char *text, size_t size) {
    std::vector<std::string> options;
    static const char tag[] = "#opts:";
    if (size < sizeof tag - 1 || std::memcmp(text, tag, sizeof tag - 1) != 0) return options;
    const char *end = static_cast<const char *>(std::memchr(text, '\n', size));
    std::string line(text + sizeof tag - 1, end != nullptr ? end : text + size);
    size_t at = 0;
    while (at < line.size() && options.size() < 4) {
        size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        size_t stop = line.find(' ', start);
        std::string word = line.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        if (allowed_option(word)) options.push_back(word);
        at = stop == std::string::npos ? line.size() : stop;
    }
    return options;
}

void run_program(void *arg) {
    auto *options = static_cast<std::vector<std::string> *>(arg);
    std::vector<char *> argv;
    static char name[] = "doro", f[] = "-f", prog[] = "prog.awk", dashes[] = "--", input[] = "input.txt";
    argv.push_back(name);
    for (std::string &o : *options) argv.push_back(o.data());
    for (char *a : {f, prog, dashes, input}) argv.push_back(a);
    argv.push_back(nullptr);
    doro::main_program(static_cast<int>(argv.size()) - 1, argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    const char *nul = static_cast<const char *>(std::memchr(text, '\0', size));
    size_t program_size = nul != nullptr ? static_cast<size_t>(nul - text) : size;
    std::vector<std::string> options = header_options(text, program_size);
    doro_fuzz::write_scratch_file("prog.awk", text, program_size);
    if (nul != nullptr)
        doro_fuzz::write_scratch_file("input.txt", nul + 1, size - program_size - 1);
    else
        doro_fuzz::write_scratch_file("input.txt", "", 0);
    doro_fuzz::run_sandboxed(run_program, &options, TIME_BUDGET);
    return 0;
}
