// s_key_table XKB_FOLDER XKB_DATA_VERSION (--write FILE | --check FILE): the
// table of the S key's characters, from xkb-data as libxkbcommon compiles its
// layouts. Takes the characters that the S key position <AC02> gives at levels
// 1 and 2 in every non-Latin base layout, and keeps those that no base layout
// puts on another key at those levels, so that no other key starts the game by
// accident. Writes the table the program compiles in, or checks that FILE holds
// it already and prints the lines that differ.
//
// Status: 0 done (or the same), 1 an error (or a table that differs), 77 when
// xkb-data is not installed.

#include "decoder/layout_keys.hpp"
#include "s_key_table/xkb_keymaps.hpp"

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
// default variant, where it compiles.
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
        if (s_key_table::load_layout(xkb, name, &keys)) {
            layouts->push_back({name, keys});
        } else {
            // The rules name "custom" for a layout of the user's own, which
            // xkb-data does not hold.
            std::fprintf(stderr, "cannot read the layout %s\n", name.c_str());
        }
    }
    return !layouts->empty();
}

std::vector<char32_t> level_characters(const layout_keys &keys, const std::string &key) {
    const auto levels = keys.find(key);
    if (levels == keys.end()) {
        return {};
    }
    const std::size_t taken = std::min(levels->second.size(), LEVELS);
    return {levels->second.begin(), levels->second.begin() + static_cast<long>(taken)};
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

table make_table(const std::vector<layout> &layouts) {
    // Where each non-Latin character lies outside the S key.
    std::map<char32_t, std::set<std::string>> elsewhere;
    for (const layout &each : layouts) {
        for (const auto &[key, levels] : each.keys) {
            for (const char32_t code : level_characters(each.keys, key)) {
                if (key != S_KEY && decoder::is_non_latin_character(code)) {
                    elsewhere[code].insert(each.name + ":" + key);
                }
            }
        }
    }
    table made;
    std::map<char32_t, std::set<std::string>> candidates;
    std::map<std::string, char32_t> unshifted;
    for (const layout &each : layouts) {
        const std::vector<char32_t> codes = level_characters(each.keys, S_KEY);
        if (codes.empty() || !decoder::is_non_latin_character(codes.front())) {
            continue;
        }
        made.non_latin.insert(each.name);
        unshifted[each.name] = codes.front();
        for (const char32_t code : codes) {
            if (decoder::is_non_latin_character(code)) {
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

std::string table_source(const table &made, const std::string &xkb_data_version) {
    std::size_t accepted = 0;
    for (const auto &[code, keys] : made.accepted) {
        accepted += keys.size();
    }
    std::ostringstream out;
    out << "// Generated by tools/s_key_table from xkb-data " << xkb_data_version
        << " (libxkbcommon, evdev rules)\n"
        << "// by: cmake --build build --target update_s_key_table (run it again, do not edit).\n"
        << "// The characters of the S key (<AC02>, levels 1 and 2) in " << made.non_latin.size()
        << " non-Latin base\n"
        << "// layouts, where no base layout puts them on another key; the S key works\n"
        << "// unshifted in " << made.covered.size() << " of them. " << accepted
        << " keys elsewhere that give a character\n"
        << "// of the table are accepted (" << made.accepted.size()
        << " characters: a stray start is the smaller harm).\n"
        << "#include \"decoder/s_key_characters.hpp\"\n\n"
        << "namespace decoder {\n\n"
        << "static constexpr char32_t CHARACTERS[] = {\n";
    for (const auto &[code, names] : made.kept) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%05X", static_cast<unsigned>(code));
        out << "    " << hex << ", // " << utf8(code) << " " << joined(names) << "\n";
    }
    out << "};\n\n"
        << "const std::span<const char32_t> S_KEY_CHARACTERS{CHARACTERS};\n\n"
        << "} // namespace decoder\n";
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

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string file_text(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Prints the lines that only one of them holds: "-" the file's, "+" what
// xkb-data gives now. The first line names the xkb-data version and is told
// apart: a newer xkb-data that gives the same characters is the same table.
bool same_table(const std::string &checked, const std::string &made) {
    const std::vector<std::string> old_lines = lines_of(checked);
    const std::vector<std::string> new_lines = lines_of(made);
    // Both without the first line.
    const std::vector<std::string> old_table(old_lines.begin() + (old_lines.empty() ? 0 : 1),
                                             old_lines.end());
    const std::vector<std::string> new_table(new_lines.begin() + 1, new_lines.end());
    if (old_lines.empty() || old_table != new_table) {
        std::fprintf(stderr, "s_key_table: the file differs from what xkb-data gives now "
                             "(- the file's lines, + xkb-data's):\n");
        const std::set<std::string> old_set(old_table.begin(), old_table.end());
        const std::set<std::string> new_set(new_table.begin(), new_table.end());
        for (const std::string &line : old_table) {
            if (new_set.count(line) == 0) {
                std::fprintf(stderr, "- %s\n", line.c_str());
            }
        }
        for (const std::string &line : new_table) {
            if (old_set.count(line) == 0) {
                std::fprintf(stderr, "+ %s\n", line.c_str());
            }
        }
        if (old_set == new_set) {
            std::fprintf(stderr, "  (the same lines, in another order or repeated)\n");
        }
        return false;
    }
    if (old_lines.front() != new_lines.front()) {
        std::fprintf(stderr, "s_key_table: the same characters; the file says\n%s\nnow\n%s\n",
                     old_lines.front().c_str(), new_lines.front().c_str());
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5 ||
        (std::strcmp(argv[3], "--write") != 0 && std::strcmp(argv[3], "--check") != 0)) {
        std::fprintf(stderr,
                     "usage: s_key_table XKB_FOLDER XKB_DATA_VERSION (--write | --check) FILE\n");
        return FAILURE;
    }
    const std::string xkb = argv[1];
    if (!exists(xkb + "/symbols") || !exists(xkb + "/rules/evdev.lst")) {
        std::fprintf(stderr, "s_key_table: xkb-data (%s) is not installed\n", xkb.c_str());
        return NOT_INSTALLED;
    }
    std::vector<layout> layouts;
    if (!load_base_layouts(xkb, &layouts)) {
        std::fprintf(stderr, "s_key_table: no layout of %s compiles\n", xkb.c_str());
        return FAILURE;
    }
    const table made = make_table(layouts);
    report(made);
    const std::string source = table_source(made, argv[2]);
    if (std::strcmp(argv[3], "--check") == 0) {
        return same_table(file_text(argv[4]), source) ? 0 : FAILURE;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out << source;
    return out.flush() ? 0 : FAILURE;
}
