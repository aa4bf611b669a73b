/*
 * Turns the argument vector into a host and a mode tag, or ends the process on the way. The
 * argument count is checked first, then the options that stand alone, and last the mode keyword;
 * each refusal goes through usage_exit. One usage format serves both the help on standard output
 * and the error on standard error, and the key help is built from the binding table.
 */
#include "controller/command_line.hpp"

#include "controller/exit_status.hpp"
#include "controller/key_binding.hpp"
#include "link/control_datagram.hpp"
#include "platform/shown_text.hpp"
#include "version.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace controller {

static constexpr char USAGE_FORMAT[] = "usage:  %s ipaddress [blokan|snake] \n";

void write_keys_help(std::FILE *out) {
    std::fputs("Sends each key at once as one UDP datagram to port 2424 of ipaddress\n"
               "(dotted IPv4 text or a host name), for the game blokan (the default) or snake.\n"
               "Keys and the commands they send:\n",
               out);
    // Names are padded to seven columns, so "S" gets six spaces and the command words line up.
    for (const key_command &binding : BINDINGS) {
        std::fprintf(out, "  %-7s %s%s\n", binding.key_name,
                     control_link::command_word(binding.command_letter),
                     binding.key == QUIT_KEY ? ", then keyremote ends" : "");
    }
    std::fputs("Other keys send nothing; keys pressed while one is being sent are dropped.\n", out);
}

static void show_help(const char *program_name) {
    platform::show_text(stdout, USAGE_FORMAT, program_name);
    write_keys_help(stdout);
}

// Ignores the program name; the parameter is there to fit the show pointer of information_option.
static void show_version(const char *) {
    std::printf("keyremote %s\n", KEYREMOTE_VERSION);
}

struct information_option {
    const char *word;
    void (*show)(const char *program_name);
};

// Asked for alone on the command line. No host name starts with '-', so none
// of these can be a host.
static constexpr information_option INFORMATION_OPTIONS[] = {
    {"--help", show_help},
    {"-h", show_help},
    {"--version", show_version},
};

void usage_exit(const char *program_name) {
    platform::show_text(stderr, USAGE_FORMAT, program_name);
    std::exit(EXIT_STATUS);
}

run_settings select_mode_tag(int argument_count, char **arguments) {
    if (argument_count != 2 && argument_count != 3) {
        // A process can be started with no arguments at all, not even its name, and then
        // arguments[0] is null.
        usage_exit(argument_count > 0 ? arguments[0] : "");
    }
    if (argument_count == 2) {
        for (const information_option &option : INFORMATION_OPTIONS) {
            if (std::strcmp(arguments[1], option.word) == 0) {
                option.show(arguments[0]);
                std::exit(EXIT_SUCCESS);
            }
        }
    }
    // The host is a pointer into arguments, not a copy, so that array's strings must outlive the
    // settings.
    run_settings settings{arguments[1], control_link::MODE_TAG_BLOKAN};
    if (argument_count == 3) {
        for (const control_link::mode_name &mode : control_link::MODE_NAMES) {
            if (std::strcmp(arguments[2], mode.keyword) == 0) {
                settings.mode_tag = mode.mode_tag;
                return settings;
            }
        }
        // The match is exact, so "Snake" ends here too.
        usage_exit(arguments[0]);
    }
    return settings;
}

} // namespace controller
