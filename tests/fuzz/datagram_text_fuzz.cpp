// Fuzzes the monitor's description of a datagram: whatever arrives, the text
// is one line of printable ASCII, terminated within its buffer, and it gives
// the datagram's true length.

#include "monitor/datagram_text.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size > 0 ? size : 1]);
    std::memcpy(bytes.get(), data, size);
    // A guard after the buffer shows a write past its end.
    char text[monitor::DESCRIPTION_SIZE + 1];
    text[monitor::DESCRIPTION_SIZE] = '\x7f';
    monitor::describe_datagram(bytes.get(), size, text, monitor::DESCRIPTION_SIZE);
    if (text[monitor::DESCRIPTION_SIZE] != '\x7f') {
        std::abort();
    }
    const std::size_t length = strnlen(text, monitor::DESCRIPTION_SIZE);
    if (length == monitor::DESCRIPTION_SIZE) {
        std::abort(); // not terminated
    }
    for (std::size_t at = 0; at < length; ++at) {
        const unsigned char shown = static_cast<unsigned char>(text[at]);
        if (shown < 0x20 || shown > 0x7E) {
            std::abort();
        }
    }
    // The whole description fits: nothing was cut off, not even the last quote.
    if (length == 0 || text[length - 1] == ' ') {
        std::abort();
    }
    if (size != 3 || std::strstr(text, "not a control datagram") != nullptr) {
        char count[48];
        std::snprintf(count, sizeof count, ", %zu byte", size);
        if (std::strstr(text, count) == nullptr) {
            std::abort();
        }
    }
    return 0;
}
