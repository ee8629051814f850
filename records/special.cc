// Opening names for reading: "-", files, and the special names under /dev/.
#include "records/special.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "records/descriptor.h"
#include "records/record.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

namespace {

// An opener fills the entry's record with an internal text; 0 on success.
using Opener = int (*)(InputSource *iop, const char *name, const char *mode);

struct SpecialFile {
    const char *name;
    size_t compared;  // leading bytes of a name that must equal `name`
    Opener opener;    // none: a descriptor name
};

}  // namespace

// Makes `text` the entry's internal text.
static int set_information_text(InputSource *iop, const char *text) {
    size_t len = std::strlen(text);
    spec_setup(iop, len, true);
    std::memcpy(iop->buf, text, len);
    std::memcpy(iop->buf + len + 2, text, len);  // the copy a rewind restores from
    iop->buf[len] = '\0';
    return 0;
}

static int open_process_number(InputSource *iop, const char *name, const char *) {
    long number = name[6] == 'g' ? process_group_number() : name[6] == 'i' ? process_number() : parent_process_number();
    char text[32];
    std::snprintf(text, sizeof text, "%ld\n", number);
    return set_information_text(iop, text);
}

static int open_user_ids(InputSource *iop, const char *, const char *) {
    char text[96];
    std::snprintf(text, sizeof text, "%ld %ld %ld %ld\n", user_id(), effective_user_id(), group_id(),
                  effective_group_id());
    return set_information_text(iop, text);
}

// Searched in this order; a name matches when its first `compared` bytes
// equal the entry's name.
constexpr std::array<SpecialFile, 8> special_files = {{
    {"/dev/fd/", 8, nullptr},
    {"/dev/stdin", 10, nullptr},
    {"/dev/stdout", 11, nullptr},
    {"/dev/stderr", 11, nullptr},
    {"/dev/pid", 8, open_process_number},
    {"/dev/ppid", 9, open_process_number},
    {"/dev/pgrpid", 11, open_process_number},
    {"/dev/user", 9, open_user_ids},
}};

// The records the information files' texts live in, one per table row.
static InputSource special_records[special_files.size()];

void spec_setup(InputSource *iop, size_t length, bool allocate) {
    if (allocate) {
        // The text, its NUL and a spare byte, then a pristine copy: reading
        // overwrites separators with NULs, and a rewind restores the text.
        iop->buf = static_cast<char *>(std::malloc(2 * (length + 2)));
        if (iop->buf == nullptr) memory_fatal("spec_setup", "cp");
    } else {
        length = static_cast<size_t>(iop->read_size);
        std::memcpy(iop->buf, iop->buf + length + 2, length);
        iop->buf[length] = '\0';
    }
    iop->scan = iop->buf;
    iop->last_read = 0;
    iop->carry_size = 0;
    iop->read_size = static_cast<int>(length);
    iop->data_end = iop->buf + length;
    iop->descriptor = -1;
    iop->source_flags = SOURCE_INTERNAL;
    iop->reader = record_reader();
}

InputSource *open_source(const char *name, const char *mode, InputSource *iop) {
    int fd;
    if (name[0] == '-' && name[1] == '\0') {
        fd = 0;
    } else {
        struct stat st;
        if (!opt_traditional && std::strncmp(name, "/dev/", 5) == 0 &&
            (platform_owns_descriptor_name(name) || stat(name, &st) != 0)) {
            for (size_t i = 0; i < special_files.size(); i++) {
                const SpecialFile &entry = special_files[i];
                if (std::strncmp(name, entry.name, entry.compared) != 0) continue;
                if (entry.opener == nullptr) {
                    // A descriptor: a source of its own, as for a file, so
                    // that two descriptor names can be read at once.
                    fd = open_descriptor(name, mode);
                    if (fd < 0) {
                        warning_message("could not open %s, mode `%s'", name, mode);
                        return nullptr;
                    }
                    return iop_alloc(fd, name, iop);
                }
                InputSource *record = &special_records[i];
                if (record->source_flags & SOURCE_INTERNAL) {  // an information file made before
                    spec_setup(record, 0, false);
                    record->source_name = name;
                    return record;
                }
                if (entry.opener(record, name, mode) != 0) {
                    warning_message("could not open %s, mode `%s'", name, mode);
                    return nullptr;
                }
                record->source_name = name;
                return record;
            }
        }
        fd = open(name, open_flags_for_mode(mode) | O_CLOEXEC, CREATE_PERMISSIONS);
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) fatal_message("file `%s' is a directory", name);
    }
    return iop_alloc(fd, name, iop);
}

}  // namespace doro
