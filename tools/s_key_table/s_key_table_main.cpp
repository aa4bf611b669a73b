// s_key_table XKB_FOLDER KEYSYMDEF (--write FILE | --check FILE): the table of
// the S key's characters, from xkb-data. Takes the characters that the S key
// position <AC02> gives at levels 1 and 2 in every non-Latin base layout, and
// keeps those that no base layout puts on another key at those levels, so that
// no other key starts the game by accident. Writes the table the program
// compiles in, or checks that FILE holds it already.
//
// Status: 0 done (or the same), 1 an error (or a table that differs), 77 when
// xkb-data or the keysym definitions are not installed.

#include "platform/layout_keys.hpp"
#include "s_key_table/keysym_characters.hpp"
#include "s_key_table/xkb_symbols.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using s_key_table::keysym_characters;
using s_key_table::layout_keys;

constexpr int FAILURE = 1;
constexpr int NOT_INSTALLED = 77;
constexpr char S_KEY[] = "AC02";
constexpr std::size_t LEVELS = 2;

// Characters kept although a base layout puts them on another key, each for
// a player who could not start otherwise: a stray start is the smaller harm.
constexpr char32_t ACCEPTED_COLLISIONS[] = {
    0x03A3, // Σ: Greek's Shift+S, and Shift+W
    0x0406, // І: Ukrainian's Shift+S, and a Belarusian and a Kazakh key with Shift
    0x044B, // ы: the S key of ru, by, kz, kg, mn, and Bulgarian's Shift+Q
    0x0456, // і: Ukrainian's S key, and a Belarusian and a Kazakh key
};

struct layout {
    std::string name;
    layout_keys keys;
};

// The layouts the rules list (rules/evdev.lst, "! layout"), each as its
// default variant, where its symbols file can be read.
bool load_base_layouts(const std::string &xkb, std::vector<layout> *layouts) {
    std::ifstream rules(xkb + "/rules/evdev.lst");
    std::string line;
    bool in_layouts = false;
    while (std::getline(rules, line)) {
        if (line.compare(0, 1, "!") == 0) {
            in_layouts = line == "! layout";
            continue;
        }
        std::istringstream words(line);
        std::string name;
        layout_keys keys;
        if (!in_layouts || !(words >> name)) {
            continue;
        }
        if (s_key_table::load_layout(xkb + "/symbols", name, "", &keys)) {
            layouts->push_back({name, keys});
        } else {
            // The rules name "custom" for a layout of the user's own, which
            // xkb-data does not hold.
            std::fprintf(stderr, "cannot read the layout %s\n", name.c_str());
        }
    }
    return !layouts->empty();
}

std::vector<char32_t> level_characters(const keysym_characters &characters, const layout_keys &keys,
                                       const std::string &key) {
    std::vector<char32_t> found;
    const auto levels = keys.find(key);
    for (std::size_t level = 0;
         levels != keys.end() && level < levels->second.size() && level < LEVELS; ++level) {
        found.push_back(s_key_table::keysym_character(characters, levels->second[level]));
    }
    return found;
}

std::string utf8(char32_t code) {
    std::string text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

std::string joined(const std::set<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

struct table {
    std::map<char32_t, std::set<std::string>> kept;     // by the layouts whose S key gives it
    std::map<char32_t, std::set<std::string>> left_out; // by "layout:key" elsewhere
    std::map<char32_t, std::set<std::string>> accepted; // kept although elsewhere
    std::set<std::string> non_latin;
    std::set<std::string> covered; // the S key works without Shift
};

table make_table(const keysym_characters &characters, const std::vector<layout> &layouts) {
    // Where each non-Latin character lies outside the S key.
    std::map<char32_t, std::set<std::string>> elsewhere;
    for (const layout &each : layouts) {
        for (const auto &[key, levels] : each.keys) {
            for (const char32_t code : level_characters(characters, each.keys, key)) {
                if (key != S_KEY && platform::is_non_latin_character(code)) {
                    elsewhere[code].insert(each.name + ":" + key);
                }
            }
        }
    }
    table made;
    std::map<char32_t, std::set<std::string>> candidates;
    std::map<std::string, char32_t> unshifted;
    for (const layout &each : layouts) {
        const std::vector<char32_t> codes = level_characters(characters, each.keys, S_KEY);
        if (codes.empty() || !platform::is_non_latin_character(codes.front())) {
            continue;
        }
        made.non_latin.insert(each.name);
        unshifted[each.name] = codes.front();
        for (const char32_t code : codes) {
            if (platform::is_non_latin_character(code)) {
                candidates[code].insert(each.name);
            }
        }
    }
    for (const auto &[code, names] : candidates) {
        const auto other_keys = elsewhere.find(code);
        const bool accepted =
            std::find(std::begin(ACCEPTED_COLLISIONS), std::end(ACCEPTED_COLLISIONS), code) !=
            std::end(ACCEPTED_COLLISIONS);
        if (other_keys == elsewhere.end() || accepted) {
            made.kept[code] = names;
            if (other_keys != elsewhere.end()) {
                made.accepted[code] = other_keys->second;
            }
        } else {
            made.left_out[code] = other_keys->second;
        }
    }
    for (const auto &[name, code] : unshifted) {
        if (made.kept.count(code) != 0) {
            made.covered.insert(name);
        }
    }
    return made;
}

std::string table_source(const table &made) {
    std::size_t accepted = 0;
    for (const auto &[code, keys] : made.accepted) {
        accepted += keys.size();
    }
    std::ostringstream out;
    out << "// Generated by tools/s_key_table from xkb-data: run it again rather than edit.\n"
        << "// The characters of the S key (<AC02>, levels 1 and 2) in " << made.non_latin.size()
        << " non-Latin base\n"
        << "// layouts, where no base layout puts them on another key; the S key works\n"
        << "// unshifted in " << made.covered.size() << " of them. " << accepted
        << " keys elsewhere that give a character\n"
        << "// of the table are accepted (" << made.accepted.size()
        << " characters: a stray start is the smaller harm).\n"
        << "#include \"platform/s_key_characters.hpp\"\n\n"
        << "namespace platform {\n\n"
        << "static constexpr char32_t CHARACTERS[] = {\n";
    for (const auto &[code, names] : made.kept) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%05X", static_cast<unsigned>(code));
        out << "    " << hex << ", // " << utf8(code) << " " << joined(names) << "\n";
    }
    out << "};\n\n"
        << "const std::span<const char32_t> S_KEY_CHARACTERS{CHARACTERS};\n\n"
        << "} // namespace platform\n";
    return out.str();
}

void report(const table &made) {
    std::fprintf(stderr, "non-Latin base layouts: %zu, the S key works unshifted in %zu\n",
                 made.non_latin.size(), made.covered.size());
    for (const std::string &name : made.non_latin) {
        if (made.covered.count(name) == 0) {
            std::fprintf(stderr, "  not covered: %s\n", name.c_str());
        }
    }
    for (const auto &[code, keys] : made.accepted) {
        std::fprintf(stderr, "accepted U+%04X %s, also on %s\n", static_cast<unsigned>(code),
                     utf8(code).c_str(), joined(keys).c_str());
    }
    for (const auto &[code, keys] : made.left_out) {
        std::fprintf(stderr, "left out U+%04X %s, on %s\n", static_cast<unsigned>(code),
                     utf8(code).c_str(), joined(keys).c_str());
    }
}

bool exists(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

std::string file_text(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5 ||
        (std::strcmp(argv[3], "--write") != 0 && std::strcmp(argv[3], "--check") != 0)) {
        std::fprintf(stderr, "usage: s_key_table XKB_FOLDER KEYSYMDEF (--write | --check) FILE\n");
        return FAILURE;
    }
    const std::string xkb = argv[1];
    if (!exists(xkb + "/symbols") || !exists(xkb + "/rules/evdev.lst") || !exists(argv[2])) {
        std::fprintf(stderr, "s_key_table: xkb-data (%s) or keysymdef.h (%s) is not installed\n",
                     xkb.c_str(), argv[2]);
        return NOT_INSTALLED;
    }
    keysym_characters characters;
    std::vector<layout> layouts;
    if (!s_key_table::load_keysym_characters(argv[2], &characters) ||
        !load_base_layouts(xkb, &layouts)) {
        std::fprintf(stderr, "s_key_table: cannot read the keysyms or the layouts\n");
        return FAILURE;
    }
    const table made = make_table(characters, layouts);
    report(made);
    const std::string source = table_source(made);
    if (std::strcmp(argv[3], "--check") == 0) {
        if (file_text(argv[4]) != source) {
            std::fprintf(stderr, "s_key_table: %s differs from what xkb-data gives now:\n%s",
                         argv[4], source.c_str());
            return FAILURE;
        }
        return 0;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out << source;
    return out.flush() ? 0 : FAILURE;
}
