#include "link/address_text.hpp"

#include <cstring>

namespace control_link {

// The blanks after which inet_addr and some resolvers stop reading: C's
// white space.
static constexpr char BLANKS[] = " \t\n\v\f\r";

static constexpr int MOST_PARTS = 4;
// The largest value of the last part, by the number of parts: a.b.c.d, a.b.c
// with c of 16 bits, a.b with b of 24 bits, a alone of 32; every part before
// the last is one byte.
static constexpr std::uint64_t LAST_PART_LIMITS[MOST_PARTS] = {0xFFFFFFFF, 0xFFFFFF, 0xFFFF, 0xFF};
static constexpr std::uint64_t BYTE_LIMIT = 0xFF;
// Above every limit: a part that reaches it has no need of more digits.
static constexpr std::uint64_t TOO_LARGE = LAST_PART_LIMITS[0] + 1;

// The value of C as a digit in BASE (10 or 16), or -1.
static int digit_value(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

struct part_reading {
    const char *end; // after the part; nullptr when TEXT starts no part
    std::uint64_t value;
    bool octal;
};

// One part as inet_addr reads it: decimal, 0x or 0X and hexadecimal digits,
// or a leading zero and more digits, which it would read as octal.
static part_reading read_part(const char *text) {
    part_reading part{nullptr, 0, false};
    const char *at = text;
    int base = 10;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        base = 16;
        at += 2;
    } else if (at[0] == '0' && digit_value(at[1], 10) >= 0) {
        part.octal = true;
    }
    const char *digits = at;
    for (int digit = 0; (digit = digit_value(*at, base)) >= 0; ++at) {
        part.value = part.value < TOO_LARGE
                         ? part.value * static_cast<unsigned>(base) + static_cast<unsigned>(digit)
                         : TOO_LARGE;
    }
    if (at != digits) {
        part.end = at;
    }
    return part;
}

address_reading read_address_text(const char *text) {
    constexpr address_reading NAME{address_kind::name, 0};
    std::uint64_t parts[MOST_PARTS] = {};
    int count = 0;
    bool octal = false;
    const char *at = text;
    for (;;) {
        const part_reading part = read_part(at);
        if (part.end == nullptr) {
            return NAME;
        }
        parts[count++] = part.value;
        octal = octal || part.octal;
        at = part.end;
        if (*at != '.') {
            break;
        }
        if (count == MOST_PARTS) {
            return NAME;
        }
        ++at;
    }
    const bool blank_follows = *at != '\0' && std::strchr(BLANKS, *at) != nullptr;
    if (*at != '\0' && !blank_follows) {
        return NAME;
    }
    if (octal || blank_follows) {
        return {address_kind::refused, 0};
    }
    std::uint64_t value = 0;
    for (int index = 0; index < count - 1; ++index) {
        if (parts[index] > BYTE_LIMIT) {
            return NAME;
        }
        value |= parts[index] << (8 * (3 - index));
    }
    if (parts[count - 1] > LAST_PART_LIMITS[count - 1]) {
        return NAME;
    }
    value |= parts[count - 1];
    return {address_kind::address, static_cast<std::uint32_t>(value)};
}

} // namespace control_link
