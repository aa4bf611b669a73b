/*
 * Scans /proc/PID/status for one field and returns the decimal number after its colon, without any
 * unit.
 */
#include "harness/process_status.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace harness {

long status_field(pid_t program, const char *field) {
    FILE *status = std::fopen(("/proc/" + std::to_string(program) + "/status").c_str(), "r");
    if (status == nullptr) {
        return -1;
    }
    long value = -1;
    char line[256];
    const std::size_t field_length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The colon must follow at once, or a name would also match longer fields that begin with
        // it.
        if (std::strncmp(line, field, field_length) == 0 && line[field_length] == ':') {
            value = std::strtol(line + field_length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

} // namespace harness
