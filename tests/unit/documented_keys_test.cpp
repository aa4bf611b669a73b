// The keys as the documents and the key help give them, held to the binding
// table, and the command letters with their words held to the link's command
// table: a key or a command added or changed, and not documented everywhere,
// fails here.

#include "controller/command_line.hpp"
#include "controller/key_binding.hpp"
#include "link/control_datagram.hpp"
#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using case_table::PrintTo;

// A key as one document names it, and what the document says it does.
struct documented_key {
    // Compared exactly, case included, with a binding's key_name. It stays empty where a reader
    // found an entry but no key in it, and the test then reports it as bound to nothing.
    std::string key;
    std::string description;
    std::vector<std::string> datagrams; // where the document shows them, by mode
};

using documented_keys = std::vector<documented_key>;

// A file that cannot be opened gives an empty text, not an error here; the readers then find no
// entries, and the tests fail with every key or command missing. Binary mode leaves line ends as
// they are in the file, and the readers that compare whole lines expect a bare "\n".
std::string file_text(const std::string &path) {
    std::ifstream file(std::string(KEYREMOTE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A line end closes a line and opens no new one: "a\n\nb\n" gives "a", "" and "b". Empty lines
// within the text are kept, and indented_keys needs them to see where its block ends.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string trimmed(const std::string &text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone has to leave here, as substr throws when its start is past the end.
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Empty parts between separators are kept, so a cell's index is its column even when a cell before
// it is empty. A separator at the very end adds no part.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        parts.push_back(trimmed(part));
    }
    return parts;
}

// README.md: the rows of the table whose head is "| key | command | ...",
// each "| S | start | `gTs` | `gSs` |".
documented_keys readme_keys(const std::string &text) {
    documented_keys found;
    bool in_table = false;
    for (const std::string &line : lines_of(text)) {
        if (line.rfind("| key | command |", 0) == 0) {
            in_table = true;
            continue;
        }
        // Until the head is seen each line is passed over, other tables included; after it, only
        // the rule below the head is.
        if (!in_table || line.rfind("|---", 0) == 0) {
            continue;
        }
        // The first line that is not a row ends the reading, so tables further down are not taken
        // for keys.
        if (line.rfind("|", 0) != 0) {
            break;
        }
        // "| a | b |" splits into "", "a", "b".
        const std::vector<std::string> cells = split(line, '|');
        // A row cut short gives empty strings instead of a read past the end of cells, and the
        // test then fails on the entry.
        documented_key key{cells.size() > 1 ? cells[1] : "", cells.size() > 2 ? cells[2] : "", {}};
        for (std::size_t cell = 3; cell < cells.size(); ++cell) {
            std::string shown = cells[cell];
            // Takes the backquotes off: `gTs` becomes gTs. The size check keeps a lone backquote,
            // which is both front and back, from being cut to a negative length.
            if (shown.size() >= 2 && shown.front() == '`' && shown.back() == '`') {
                shown = shown.substr(1, shown.size() - 2);
            }
            key.datagrams.push_back(shown);
        }
        found.push_back(key);
    }
    return found;
}

// doc/keyremote.1.in: in the KEYS section, each ".TP" then ".B KEY" then the
// lines that say what it does, up to the next ".TP" or ".PP".
documented_keys manual_page_keys(const std::string &text) {
    documented_keys found;
    bool in_section = false;
    bool in_key = false;
    for (const std::string &line : lines_of(text)) {
        if (line.rfind(".SH", 0) == 0 || line.rfind(".SS", 0) == 0) {
            // Any other section or subsection heading turns this off again, so a ".TP" list
            // elsewhere in the page adds no keys.
            in_section = line == ".SH KEYS";
            in_key = false;
            continue;
        }
        if (!in_section) {
            continue;
        }
        if (line.rfind(".TP", 0) == 0) {
            in_key = true;
            // The entry is added before its key is known, so a ".TP" with no ".B" line after it
            // stays in the list with an empty key and is reported.
            found.push_back({});
        } else if (line.rfind(".PP", 0) == 0) {
            // Text after the paragraph break belongs to no key; without this it would be added to
            // the last description, and a command word in it could satisfy the test.
            in_key = false;
        } else if (in_key && found.back().key.empty() && line.rfind(".B ", 0) == 0) {
            // Only the first ".B" line after a ".TP" names the key. Once the key is set, a later
            // ".B start" falls to the next branch and adds "start" to the description.
            found.back().key = trimmed(line.substr(3));
        } else if (in_key) {
            const std::string words = line.rfind(".B ", 0) == 0 ? line.substr(3) : line;
            found.back().description += (found.back().description.empty() ? "" : " ") + words;
        }
    }
    return found;
}

// Lines "  KEY   what it does" under a line HEAD, up to the first that is not
// indented.
documented_keys indented_keys(const std::string &text, const std::string &head) {
    documented_keys found;
    bool in_block = false;
    for (const std::string &line : lines_of(text)) {
        if (trimmed(line) == head) {
            in_block = true;
            continue;
        }
        if (!in_block) {
            continue;
        }
        // An empty line ends the block too, so the keys must start on the line right after the
        // head.
        if (line.rfind("  ", 0) != 0 || trimmed(line).empty()) {
            break;
        }
        const std::string entry = trimmed(line);
        // The key runs to the first blank, so it cannot contain one: "S   start" gives "S" and
        // "start". An entry without a blank is all key, with an empty description.
        const std::size_t gap = entry.find(' ');
        found.push_back(
            {entry.substr(0, gap), gap == std::string::npos ? "" : trimmed(entry.substr(gap)), {}});
    }
    return found;
}

// Goes through a temporary file because write_keys_help writes to a FILE. If none can be made, the
// empty text makes the test report each key as undocumented.
std::string keys_help() {
    std::FILE *out = std::tmpfile();
    if (out == nullptr) {
        return "";
    }
    controller::write_keys_help(out);
    std::string text;
    // Moves back to the start, and is also what C requires between writing to a stream and reading
    // from it.
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(out);
    return text;
}

// Finds the word only where no letter touches it: "up" is not found in "update". A rejected place
// does not end the search, so "restart, then start" still has "start". Case matters, and digits
// and punctuation count as borders.
bool has_word(const std::string &text, const std::string &word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const auto letter = [&](std::size_t i) {
            // The bounds check makes the end of the text a border, and the cast is needed because
            // isalpha is undefined for negative char values.
            return i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) != 0;
        };
        if ((at == 0 || !letter(at - 1)) && !letter(at + word.size())) {
            return true;
        }
    }
    return false;
}

struct document_case {
    const char *name;
    // A plain function pointer, which the lambdas in the table convert to as they capture nothing.
    // The document is read when its test runs, not when the table is built.
    documented_keys (*read)();
    bool shows_datagrams;
};

const document_case DOCUMENTS[] = {
    {"Readme", [] { return readme_keys(file_text("README.md")); }, true},
    {"ManualPage", [] { return manual_page_keys(file_text("doc/keyremote.1.in")); }, false},
    {"WindowsReadme", [] { return indented_keys(file_text("doc/windows-readme.txt"), "Keys:"); },
     false},
    {"KeysHelp", [] { return indented_keys(keys_help(), "Keys and the commands they send:"); },
     false},
};

class DocumentedKeys : public testing::TestWithParam<document_case> {};

// Compares in both directions: each binding must be documented once with its command's word, and
// each documented key must be bound. Either half alone would miss a key that only one side has.
TEST_P(DocumentedKeys, AreTheBindingTable) {
    const documented_keys documented = GetParam().read();
    std::map<std::string, int> times;
    for (const documented_key &key : documented) {
        ++times[key.key];
    }
    for (const controller::key_command &binding : controller::BINDINGS) {
        const char *word = control_link::command_word(binding.command_letter);
        // Stops the test instead of going on, since has_word below would build a string from the
        // null pointer.
        ASSERT_NE(word, nullptr) << "no word for the command of " << binding.key_name;
        // Indexing the map adds a missing key with a count of 0, so an undocumented key is
        // reported as documented 0 times.
        EXPECT_EQ(times[binding.key_name], 1)
            << binding.key_name << " documented " << times[binding.key_name] << " times";
        for (const documented_key &key : documented) {
            if (key.key != binding.key_name) {
                continue;
            }
            EXPECT_TRUE(has_word(key.description, word))
                << binding.key_name << " is said to do \"" << key.description << "\", not " << word;
            if (GetParam().shows_datagrams) {
                // The document's columns: blokan, then snake.
                const std::vector<std::string> sent{
                    std::string(control_link::MODE_TAG_BLOKAN) + binding.command_letter,
                    std::string(control_link::MODE_TAG_SNAKE) + binding.command_letter};
                // Compared as whole lists, so a missing, additional or swapped column fails as
                // well as a wrong datagram.
                EXPECT_EQ(key.datagrams, sent) << binding.key_name;
            }
        }
    }
    for (const documented_key &key : documented) {
        bool bound = false;
        for (const controller::key_command &binding : controller::BINDINGS) {
            bound = bound || key.key == binding.key_name;
        }
        EXPECT_TRUE(bound) << "\"" << key.key << "\" is documented but bound to nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentedKeys, testing::ValuesIn(DOCUMENTS),
                         case_table::case_name());

// The command letters with their words, as the documents list them in order.
struct documented_command {
    char letter; // '\0' where the document gives the words alone
    std::string word;
};

using documented_commands = std::vector<documented_command>;

// Gives the first run of letters and drops what surrounds it: both "start," and "( start ," give
// "start". Text without letters gives an empty word.
std::string word_of(const std::string &text) {
    std::string word;
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            word += c;
        } else if (!word.empty()) {
            break;
        }
    }
    return word;
}

// doc/keyremote.1.in, WIRE FORMAT: ".B s" then "start," after the line that
// brings in the command letter.
documented_commands manual_page_letters(const std::string &text) {
    documented_commands found;
    bool in_letters = false;
    char letter = '\0';
    for (const std::string &line : lines_of(text)) {
        if (line.rfind(".SH", 0) == 0) {
            in_letters = false;
        } else if (line.find("the command letter:") != std::string::npos) {
            in_letters = true;
        } else if (in_letters && line.rfind(".B ", 0) == 0 && line.size() == 4) {
            letter = line[3];
        } else if (in_letters && letter != '\0') {
            found.push_back({letter, word_of(line)});
            // Each letter takes one line as its word; without the reset, the lines of text that
            // follow would be added as further commands.
            letter = '\0';
        }
    }
    return found;
}

// doc/keyremote-monitor.1.in: ".RB ( start ," ".BR left ," ... ".BR quit ),"
// after the line "and the command".
documented_commands monitor_page_words(const std::string &text) {
    documented_commands found;
    bool in_words = false;
    for (const std::string &line : lines_of(text)) {
        if (line == "and the command") {
            in_words = true;
        } else if (in_words && (line.rfind(".RB ( ", 0) == 0 || line.rfind(".BR ", 0) == 0)) {
            // Cuts off the macro name and its blank first, as word_of would otherwise return "RB"
            // or "BR" for each line.
            found.push_back({'\0', word_of(line.substr(4))});
        } else if (in_words) {
            break;
        }
    }
    return found;
}

// doc/usage.md, the wire format's byte 2: "| 2 | `s` `l` ... | start, left, ... |".
documented_commands usage_letters(const std::string &text) {
    documented_commands found;
    for (const std::string &line : lines_of(text)) {
        const std::vector<std::string> cells = split(line, '|');
        // The row starts with "|", so cell 0 is empty, and the byte number, the letters and the
        // words are cells 1 to 3.
        if (cells.size() < 4 || cells[1] != "2") {
            continue;
        }
        const std::vector<std::string> letters = split(cells[2], ' ');
        const std::vector<std::string> words = split(cells[3], ',');
        // Goes to the end of the longer list, so a letter without a word, or a word without a
        // letter, becomes an entry of its own and is not dropped.
        for (std::size_t at = 0; at < std::max(letters.size(), words.size()); ++at) {
            const std::string shown = at < letters.size() ? letters[at] : "";
            found.push_back(
                {shown.size() == 3 ? shown[1] : '?', at < words.size() ? words[at] : ""});
        }
    }
    return found;
}

struct command_document_case {
    const char *name;
    documented_commands (*read)();
};

const command_document_case COMMAND_DOCUMENTS[] = {
    {"ManualPage", [] { return manual_page_letters(file_text("doc/keyremote.1.in")); }},
    {"MonitorManualPage",
     [] { return monitor_page_words(file_text("doc/keyremote-monitor.1.in")); }},
    {"Usage", [] { return usage_letters(file_text("doc/usage.md")); }},
};

class DocumentedCommands : public testing::TestWithParam<command_document_case> {};

// What a contributor who adds or renames a command is told, beside the word.
std::string command_order() {
    std::string order = "every document lists the commands in the order of COMMAND_NAMES "
                        "(src/link/control_datagram.hpp):";
    for (const control_link::command_name &command : control_link::COMMAND_NAMES) {
        order += std::string(" ") + command.word;
    }
    return order;
}

bool lists(const documented_commands &documented, const std::string &word) {
    return std::any_of(documented.begin(), documented.end(),
                       [&](const documented_command &command) { return command.word == word; });
}

TEST_P(DocumentedCommands, AreTheCommandTable) {
    const documented_commands documented = GetParam().read();
    bool same_words = documented.size() == std::size(control_link::COMMAND_NAMES);
    // Goes through the whole table without stopping, so one run names all the missing words.
    for (const control_link::command_name &command : control_link::COMMAND_NAMES) {
        if (!lists(documented, command.word)) {
            ADD_FAILURE() << "\"" << command.word << "\" is missing: " << command_order();
            same_words = false;
        }
    }
    for (const documented_command &command : documented) {
        if (std::none_of(std::begin(control_link::COMMAND_NAMES),
                         std::end(control_link::COMMAND_NAMES),
                         [&](const control_link::command_name &name) {
                             return command.word == name.word;
                         })) {
            ADD_FAILURE() << "\"" << command.word << "\" is no command: " << command_order();
            same_words = false;
        }
    }
    // Order is looked at only when no word is missing or unknown, as one gap would shift all the
    // words after it and report them too.
    for (std::size_t at = 0; same_words && at < documented.size(); ++at) {
        const control_link::command_name &command = control_link::COMMAND_NAMES[at];
        if (documented[at].word != command.word) {
            ADD_FAILURE() << "\"" << documented[at].word << "\" is out of order, where \""
                          << command.word << "\" belongs: " << command_order();
            // One misplaced word puts others out of place as well, so only the first is reported.
            break;
        }
        // The monitor page gives words alone, so it has no letters to compare.
        if (documented[at].letter != '\0') {
            EXPECT_EQ(documented[at].letter, command.command_letter) << command.word;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentedCommands, testing::ValuesIn(COMMAND_DOCUMENTS),
                         case_table::case_name());

} // namespace
