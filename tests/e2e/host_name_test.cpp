// The host text: an address only when all of it is one, in every form
// inet_addr reads; a name looked up for IPv4 only, from a hosts file of the
// test's own, so that no query leaves this machine.

#include "e2e/player_locales.hpp"
#include "e2e/terminal_run.hpp"
#include "harness/free_address.hpp"
#include "harness/process_run.hpp"
#include "harness/program_under_test.hpp"
#include "harness/udp_listener.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using case_table::PrintTo;

using e2e::datagrams;
using e2e::QUIET_MS;

// ---- the host as an address ----

// The forms of the test's own address 127.0.B.N (B and N its bytes).
using address_form = std::function<std::string(unsigned b, unsigned n)>;

struct host_form_case {
    const char *name;
    address_form form;
    bool sends; // to the test's address; otherwise the resolve message, nothing sent
};

std::string decimal(unsigned value) {
    return std::to_string(value);
}

std::string hexadecimal(const char *prefix, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%x", prefix, value);
    return text;
}

// Every refused form reads, in inet_addr's and a permissive resolver's
// reading, as the test's own address: a program that took it would send
// there, and the test would see it.
const host_form_case HOST_FORM_CASES[] = {
    {"TwoParts", [](unsigned b, unsigned n) { return "127." + decimal(b * 256 + n); }, true},
    {"ThreeParts", [](unsigned b, unsigned n) { return "127.0." + decimal(b * 256 + n); }, true},
    {"OneNumber", [](unsigned b, unsigned n) { return decimal(0x7F000000 + b * 256 + n); }, true},
    {"HexadecimalParts",
     [](unsigned b, unsigned n) {
         return "0x7f.0X0." + hexadecimal("0x", b) + "." + hexadecimal("0X", n);
     },
     true},
    // 0177 is octal for 127.
    {"OctalPart", [](unsigned b, unsigned n) { return "0177.0." + decimal(b) + "." + decimal(n); },
     false},
    {"ZeroPaddedPart",
     [](unsigned b, unsigned n) { return "127.000." + decimal(b) + "." + decimal(n); }, false},
    {"NameAfterABlank",
     [](unsigned b, unsigned n) { return "127.0." + decimal(b) + "." + decimal(n) + " snake"; },
     false},
    {"TrailingBlank",
     [](unsigned b, unsigned n) { return decimal(0x7F000000 + b * 256 + n) + " "; }, false},
};

class HostForm : public testing::TestWithParam<host_form_case> {};

TEST_P(HostForm, IsTheAddressOnlyWhenAllOfItIsOne) {
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    in_addr address{};
    ASSERT_EQ(inet_pton(AF_INET, game.address.c_str(), &address), 1);
    const std::uint32_t value = ntohl(address.s_addr);
    ASSERT_EQ(value >> 16, 0x7F00u) << "the form's address is 127.0.B.N";
    const std::string host = GetParam().form((value >> 8) & 0xFF, value & 0xFF);
    const std::vector<const char *> argv = harness::program_arguments({host.c_str()});
    const harness::process_result result =
        harness::run_process(argv[0], argv.data(), "s\x1b", harness::run_timeout_ms());
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    if (GetParam().sends) {
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(harness::receive_until_quiet(game.fd, QUIET_MS), (datagrams{"gTs", "gTq"}))
            << host;
    } else {
        EXPECT_EQ(result.errors, "cannot resolve host name " + host);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(harness::receive_until_quiet(game.fd, QUIET_MS), datagrams{}) << host;
    }
}

INSTANTIATE_TEST_SUITE_P(Piped, HostForm, testing::ValuesIn(HOST_FORM_CASES),
                         case_table::case_name());

// ---- the host as a name ----

// Names are looked up in the hosts file only: a name it lacks fails here.
constexpr char NAME_SERVICES[] = "passwd: files\ngroup: files\nhosts: files\n";
// Run by sh as: hosts file, name services file, then the command to run.
constexpr char WITH_OWN_HOSTS[] = "mount --bind \"$0\" /etc/hosts && "
                                  "mount --bind \"$1\" /etc/nsswitch.conf && shift && exec \"$@\"";

struct host_name_case {
    const char *name;
    const char *host;
    // "@" and "@@" are two addresses of the test's own, both listened on.
    std::vector<std::string> hosts_lines;
    bool resolves;
};

// The IPv6 address is one of documentation's, where nothing is ever sent: not
// ::1, which the C library's hosts file reader gives IPv4 look-ups as
// 127.0.0.1. Of two IPv4 addresses, the resolver's first is not always the
// file's first (the C library sorts them by their likeness to the source
// address), so the test asks the resolver which one it is.
const host_name_case HOST_NAME_CASES[] = {
    {"FirstIPv4AddressAfterAnIPv6One",
     "game.keyremote.test",
     {"2001:db8::1 game.keyremote.test", "@ game.keyremote.test", "@@ game.keyremote.test"},
     true},
    {"OnlyIPv4Address", "snake-game", {"@ snake-game"}, true},
    // A look-up open to IPv6 finds this one: there the name must not resolve.
    // (Above, the C library would sort the unreachable IPv6 address last.)
    {"IPv6AddressOnly", "game6.keyremote.test", {"2001:db8::6 game6.keyremote.test"}, false},
};

std::string write_file(const std::string &name, const std::string &text) {
    const std::string path = testing::TempDir() + name + "-" + std::to_string(getpid());
    std::ofstream(path) << text;
    return path;
}

// The start of a command that runs the rest with HOSTS_FILE and
// SERVICES_FILE in place of the machine's own.
std::vector<const char *> with_own_hosts(const std::string &hosts_file,
                                         const std::string &services_file) {
    return {"unshare",
            "--mount",
            "--",
            "/bin/sh",
            "-c",
            WITH_OWN_HOSTS,
            hosts_file.c_str(),
            services_file.c_str()};
}

class HostName : public testing::TestWithParam<host_name_case> {};

// The first address that the program's own IPv4 look-up of HOST gives in the
// namespace that ARGV starts; "" when it gives none.
std::string first_ipv4_address(std::vector<const char *> argv, const char *host) {
    argv.insert(argv.end(), {KEYREMOTE_RESOLVE_FIRST_IPV4, host, nullptr});
    const harness::process_result found =
        harness::run_process(argv[0], argv.data(), "", harness::run_timeout_ms());
    return found.output.substr(0, found.output.find('\n'));
}

// Runs the program with C.HOST and a hosts file of C's lines; the commands
// reach the resolver's first address, or nothing is sent.
void expect_looked_up_for_ipv4_only(const host_name_case &c) {
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    const harness::own_address other_game;
    ASSERT_GE(other_game.fd, 0) << "no free test address";
    std::string hosts;
    for (const std::string &line : c.hosts_lines) {
        if (line.rfind("@@", 0) == 0) {
            hosts += other_game.address + line.substr(2) + "\n";
        } else if (line[0] == '@') {
            hosts += game.address + line.substr(1) + "\n";
        } else {
            hosts += line + "\n";
        }
    }
    const std::string hosts_file = write_file(std::string("hosts-") + c.name, hosts);
    const std::string services_file = write_file(std::string("nsswitch-") + c.name, NAME_SERVICES);
    std::vector<const char *> argv = with_own_hosts(hosts_file, services_file);

    std::vector<const char *> probe = argv;
    probe.insert(probe.end(), {"true", nullptr});
    const harness::process_result probed =
        harness::run_process(probe[0], probe.data(), "", harness::run_timeout_ms());
    if (!WIFEXITED(probed.status) || WEXITSTATUS(probed.status) != 0) {
        unlink(hosts_file.c_str());
        unlink(services_file.c_str());
        GTEST_SKIP() << "needs a private mount namespace (unshare --mount, as root) to give the "
                        "program a hosts file of its own: "
                     << probed.errors;
    }
    const std::string first = first_ipv4_address(argv, c.host);

    const std::vector<const char *> program = harness::program_arguments({c.host});
    argv.insert(argv.end(), program.begin(), program.end());
    const harness::process_result result =
        harness::run_process(argv[0], argv.data(), "s\x1b", harness::run_timeout_ms());
    unlink(hosts_file.c_str());
    unlink(services_file.c_str());
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    const datagrams at_game = harness::receive_until_quiet(game.fd, QUIET_MS);
    const datagrams at_other_game = harness::receive_until_quiet(other_game.fd, QUIET_MS);
    if (c.resolves) {
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(harness::with_native_line_ends(result.output),
                  std::string(e2e::HELP_LINE) + "\n");
        // Every command to the resolver's first address, none to the other.
        ASSERT_TRUE(first == game.address || first == other_game.address)
            << "the resolver's first address: \"" << first << "\"";
        const datagrams commands{"gTs", "gTq"};
        const datagrams none;
        EXPECT_EQ(at_game, first == game.address ? commands : none);
        EXPECT_EQ(at_other_game, first == other_game.address ? commands : none);
    } else {
        EXPECT_EQ(result.errors, std::string("cannot resolve host name ") + c.host);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(at_game, datagrams{});
        EXPECT_EQ(at_other_game, datagrams{});
    }
}

TEST_P(HostName, IsLookedUpForIPv4Only) {
    expect_looked_up_for_ipv4_only(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Piped, HostName, testing::ValuesIn(HOST_NAME_CASES),
                         case_table::case_name());

// A name in Cyrillic, found in every player's locale. Windows' resolver asks
// for a name outside ASCII in its IDNA form, the C library's for its UTF-8
// bytes: the hosts file holds both.
const host_name_case CYRILLIC_NAME = {"CyrillicName",
                                      "ключ.keyremote.test",
                                      {"@ ключ.keyremote.test", "@ xn--j1ac0b1a.keyremote.test"},
                                      true};

class CyrillicHostName : public testing::TestWithParam<e2e::player_locale> {};

TEST_P(CyrillicHostName, IsLookedUpAsTyped) {
    const e2e::locale_in_use locale(GetParam(), testing::TempDir() + "cyrillic-host-name-" +
                                                    std::to_string(getpid()));
    if (locale.source_missing) {
        GTEST_SKIP() << locale.why_not;
    }
    ASSERT_EQ(locale.why_not, "");
    expect_looked_up_for_ipv4_only(CYRILLIC_NAME);
}

INSTANTIATE_TEST_SUITE_P(Locales, CyrillicHostName, testing::ValuesIn(e2e::PLAYER_LOCALES),
                         case_table::case_name());

// Windows' resolver answers an empty name with this machine's own addresses;
// Wine's gives those that the machine's name resolves to. The name is given
// an address of the test's own, so that the commands stay on loopback.
TEST(EmptyHostName, IsThisMachineForTheWindowsBuild) {
    if (!harness::program_is_launched()) {
        GTEST_SKIP() << "the C library's resolver finds nothing for an empty name (Piped/OddHost)";
    }
    const harness::own_address game;
    ASSERT_GE(game.fd, 0) << "no free test address";
    char machine[256] = {};
    ASSERT_EQ(gethostname(machine, sizeof machine - 1), 0);
    const std::string hosts_file =
        write_file("hosts-empty", game.address + " " + std::string(machine) + "\n");
    const std::string services_file = write_file("nsswitch-empty", NAME_SERVICES);
    std::vector<const char *> argv = with_own_hosts(hosts_file, services_file);
    const std::vector<const char *> program = harness::program_arguments({""});
    argv.insert(argv.end(), program.begin(), program.end());
    const harness::process_result result =
        harness::run_process(argv[0], argv.data(), "s\x1b", harness::run_timeout_ms());
    unlink(hosts_file.c_str());
    unlink(services_file.c_str());
    if (result.errors.rfind("unshare:", 0) == 0 || result.errors.rfind("mount:", 0) == 0) {
        GTEST_SKIP() << "needs a private mount namespace (unshare --mount, as root) to give the "
                        "program a hosts file of its own: "
                     << result.errors;
    }
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 1);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(harness::with_native_line_ends(result.output), std::string(e2e::HELP_LINE) + "\n");
    EXPECT_EQ(harness::receive_until_quiet(game.fd, QUIET_MS), (datagrams{"gTs", "gTq"}));
}

} // namespace
