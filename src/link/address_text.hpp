// Dotted IPv4 text read exactly: the forms inet_addr reads (127.0.0.1, 127.1,
// 2130706433, hexadecimal parts such as 0x7f.0.0.1), and only when all of the
// text is one. Shared by keyremote, which sends to the address, and the
// monitor, which listens on it, so that both read the same text the same way.
#pragma once

#include <cstdint>

namespace control_link {

enum class address_kind {
    address, // all of the text is one address: VALUE
    // Text that inet_addr or a resolver would read as another address than
    // it shows: a part with a leading zero and more digits (read as octal,
    // 192.168.001.010 as 192.168.1.8), or an address with text after a blank
    // (read up to the blank, "127.0.0.1 snake" as 127.0.0.1).
    refused,
    name, // no address: a host name, for the resolver
};

struct address_reading {
    address_kind kind;
    std::uint32_t value; // in host byte order, when KIND is address
};

address_reading read_address_text(const char *text);

} // namespace control_link
