/*
 * Turns xkb symbols text into a list of keysym names per key, one for each level. load_layout
 * enters resolve_file_section, which tokenizes a file, splits it into sections and picks one;
 * resolve_section then walks that section's statements in order and merges its keys into the map.
 * An include goes through resolve_include back to resolve_file_section, so these three recurse,
 * carrying a depth count. Statement order matters, since a merge depends on what the map already
 * holds. A failure is passed up as false and can leave the map partly filled.
 */
#include "s_key_table/xkb_symbols.hpp"

#include <cctype>
#include <fstream>
#include <sstream>

namespace s_key_table {

// ---- tokens: words, strings, <key names> and single punctuation ----

enum class token_kind { word, string, key_name, punctuation };

struct token {
    token_kind kind;
    std::string text;
};

using tokens = std::vector<token>;

static bool is_word_byte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '+' ||
           c == '-';
}

static tokens tokenize(const std::string &text) {
    tokens found;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++at;
        } else if (text.compare(at, 2, "//") == 0 || c == '#') {
            // The newline is left for the whitespace branch. On a last line without one, find
            // gives npos, the largest size_t, which ends the loop.
            at = text.find('\n', at);
        } else if (text.compare(at, 2, "/*") == 0) {
            at = text.find("*/", at);
            at = at == std::string::npos ? at : at + 2;
        } else if (c == '"' || c == '<') {
            const std::size_t end = text.find(c == '"' ? '"' : '>', at + 1);
            if (end == std::string::npos) {
                break;
            }
            found.push_back({c == '"' ? token_kind::string : token_kind::key_name,
                             text.substr(at + 1, end - at - 1)});
            at = end + 1;
        } else if (is_word_byte(c)) {
            const std::size_t start = at;
            while (at < text.size() && is_word_byte(text[at])) {
                ++at;
            }
            found.push_back({token_kind::word, text.substr(start, at - start)});
        } else {
            found.push_back({token_kind::punctuation, std::string(1, c)});
            ++at;
        }
    }
    return found;
}

// A string or key name never matches, so a quoted "include" or "{" is not taken for syntax. An
// index past the end is false, which lets callers look ahead without a bounds check of their own.
static bool is(const tokens &list, std::size_t at, const char *text) {
    return at < list.size() && list[at].text == text &&
           (list[at].kind == token_kind::word || list[at].kind == token_kind::punctuation);
}

// The index just past the bracket or brace that closes the one at AT.
static std::size_t past_closing(const tokens &list, std::size_t at) {
    int depth = 0;
    for (; at < list.size(); ++at) {
        if (is(list, at, "{") || is(list, at, "[") || is(list, at, "(")) {
            ++depth;
        } else if (is(list, at, "}") || is(list, at, "]") || is(list, at, ")")) {
            if (--depth == 0) {
                return at + 1;
            }
        }
    }
    return list.size();
}

// The index just past the ';' that ends the statement at AT.
static std::size_t past_statement(const tokens &list, std::size_t at) {
    // Brackets are jumped whole, so a ';' inside them does not end the statement. When no ';' is
    // left the result lies beyond list.size(), so callers have to test it with < rather than !=.
    while (at < list.size() && !is(list, at, ";")) {
        at = is(list, at, "{") || is(list, at, "[") || is(list, at, "(") ? past_closing(list, at)
                                                                         : at + 1;
    }
    return at + 1;
}

// ---- sections of a file ----

struct section {
    std::string name;
    bool is_default;
    tokens body; // between its braces
};

static bool read_sections(const std::string &path, std::vector<section> *sections) {
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    const tokens list = tokenize(text.str());
    bool is_default = false;
    for (std::size_t at = 0; at < list.size(); ++at) {
        if (is(list, at, "default")) {
            // Stays set over other flag words until a section takes it: in default partial
            // xkb_symbols "basic" { ... } the word partial is passed over and basic is the
            // default.
            is_default = true;
        } else if (is(list, at, "xkb_symbols") && at + 2 < list.size() &&
                   list[at + 1].kind == token_kind::string && is(list, at + 2, "{")) {
            // end is one past the closing brace, so the body runs from at + 3, after keyword, name
            // and opening brace, up to end - 1. Setting at to end - 1 afterwards keeps words
            // inside the body from being read as flags or sections.
            const std::size_t end = past_closing(list, at + 2);
            sections->push_back({list[at + 1].text, is_default,
                                 tokens(list.begin() + static_cast<long>(at) + 3,
                                        list.begin() + static_cast<long>(end) - 1)});
            is_default = false;
            at = end - 1;
        }
    }
    return !sections->empty();
}

// ---- merging keys ----

enum class merge_mode { override_levels, augment, replace };

static bool is_no_symbol(const std::string &keysym) {
    return keysym.empty() || keysym == "NoSymbol" || keysym == "noSymbol" || keysym == "VoidSymbol";
}

// As the X server merges a key defined again: level by level, the newer
// definition wins where both have a symbol (augment: the older), and a level
// without one keeps the other's.
static void merge_key(layout_keys *keys, const std::string &name,
                      const std::vector<std::string> &levels, merge_mode mode) {
    std::vector<std::string> &into = (*keys)[name];
    if (mode == merge_mode::replace) {
        into = levels;
        return;
    }
    if (into.size() < levels.size()) {
        into.resize(levels.size());
    }
    // With a, A held and NoSymbol, B, c coming in, the held list has first grown to three levels;
    // overriding then gives a, B, c and augmenting gives a, A, c.
    for (std::size_t level = 0; level < levels.size(); ++level) {
        if (is_no_symbol(into[level]) ||
            (mode == merge_mode::override_levels && !is_no_symbol(levels[level]))) {
            // Both sides may lack a symbol here; the held entry then stays, so a NoSymbol does not
            // replace an empty string.
            into[level] = is_no_symbol(levels[level]) ? into[level] : levels[level];
        }
    }
}

static void merge_keys(layout_keys *into, const layout_keys &from, merge_mode mode) {
    for (const auto &[name, levels] : from) {
        merge_key(into, name, levels, mode);
    }
}

// ---- statements ----

// The keysyms of a symbols list [ a, b, ... ] starting at AT; a level of
// several keysyms { a, b } gives no single character and counts as none.
static std::vector<std::string> symbols_list(const tokens &list, std::size_t at, std::size_t end) {
    std::vector<std::string> levels;
    std::string level;
    // end is one past the closing bracket, so the loop stops before that bracket. A comma pushes
    // the level before it and the last one is pushed after the loop: [ a, A ] gives two levels, [
    // ] a single empty one.
    for (std::size_t inner = at + 1; inner + 1 < end; ++inner) {
        if (is(list, inner, ",")) {
            levels.push_back(level);
            level.clear();
        } else if (is(list, inner, "{")) {
            // Leaves inner on the closing brace, so the commas between the braces add no levels.
            inner = past_closing(list, inner) - 1;
            level = "NoSymbol";
        } else {
            level = list[inner].text;
        }
    }
    levels.push_back(level);
    return levels;
}

// key <NAME> { [ ... ], symbols[Group1] = [ ... ], type = "...", ... }: the
// first group's symbols, the first bare list or the one named Group1.
static bool key_levels(const tokens &list, std::size_t open, std::size_t end,
                       std::vector<std::string> *levels) {
    int bare_lists = 0;
    // In symbols[Group1] = [ a ] the tokens from at are symbols, [, Group1, ], = and [, which puts
    // the list's own bracket at at + 5.
    for (std::size_t at = open + 1; at + 1 < end;) {
        if (is(list, at, "[")) {
            const std::size_t close = past_closing(list, at);
            if (++bare_lists == 1) {
                *levels = symbols_list(list, at, close);
                return true;
            }
            at = close;
        } else if (is(list, at, "symbols") && is(list, at + 1, "[") && at + 5 < end &&
                   (list[at + 2].text == "Group1" || list[at + 2].text == "group1") &&
                   is(list, at + 4, "=") && is(list, at + 5, "[")) {
            *levels = symbols_list(list, at + 5, past_closing(list, at + 5));
            return true;
        } else if (is(list, at, "{") || is(list, at, "[") || is(list, at, "(")) {
            at = past_closing(list, at);
        } else {
            ++at;
        }
    }
    return false;
}

static bool resolve_include(const std::string &folder, const std::string &included, merge_mode mode,
                            layout_keys *keys, int depth);

static merge_mode mode_named(const std::string &word, merge_mode otherwise) {
    if (word == "augment") {
        return merge_mode::augment;
    }
    if (word == "replace") {
        return merge_mode::replace;
    }
    return word == "override" ? merge_mode::override_levels : otherwise;
}

// Includes nest only a few deep; a loop would go on for ever.
static constexpr int DEEPEST_INCLUDE = 16;

static bool resolve_section(const std::string &folder, const section &body, layout_keys *keys,
                            int depth) {
    const tokens &list = body.body;
    for (std::size_t at = 0; at < list.size();) {
        const bool merge_word = is(list, at, "include") || is(list, at, "augment") ||
                                is(list, at, "override") || is(list, at, "replace");
        const merge_mode mode = mode_named(list[at].text, merge_mode::override_levels);
        if (merge_word && at + 1 < list.size() && list[at + 1].kind == token_kind::string) {
            if (!resolve_include(folder, list[at + 1].text, mode, keys, depth + 1)) {
                return false;
            }
            // An include ends without a ';', so past_statement would swallow the statement after
            // it; only the keyword and its string are stepped over.
            at += 2;
            continue;
        }
        const std::size_t key_word = merge_word ? at + 1 : at;
        if (is(list, key_word, "key") && key_word + 2 < list.size() &&
            list[key_word + 1].kind == token_kind::key_name && is(list, key_word + 2, "{")) {
            const std::size_t end = past_closing(list, key_word + 2);
            std::vector<std::string> levels;
            if (key_levels(list, key_word + 2, end, &levels)) {
                merge_key(keys, list[key_word + 1].text, levels, mode);
            }
        }
        at = past_statement(list, at);
    }
    return true;
}

static bool resolve_file_section(const std::string &folder, const std::string &file,
                                 const std::string &name, layout_keys *keys, int depth) {
    // load_layout starts at 0 and an include adds 1, so a section that includes itself fails at
    // depth 17 instead of recursing without end.
    if (depth > DEEPEST_INCLUDE) {
        return false;
    }
    std::vector<section> sections;
    if (!read_sections(folder + "/" + file, &sections)) {
        return false;
    }
    // Without a name the first section stands in unless one marked default is found. With a name
    // only an exact match will do, and the call fails if there is none.
    const section *chosen = name.empty() ? &sections.front() : nullptr;
    for (const section &candidate : sections) {
        if (name.empty() ? candidate.is_default : candidate.name == name) {
            chosen = &candidate;
            break;
        }
    }
    return chosen != nullptr && resolve_section(folder, *chosen, keys, depth);
}

// "pc+ru(common)|group(x):2": each piece merged over what came before, '+'
// overriding, '|' augmenting; a piece for another group (":2") is not the
// first group's.
static bool resolve_include(const std::string &folder, const std::string &included, merge_mode mode,
                            layout_keys *keys, int depth) {
    std::size_t at = 0;
    while (at < included.size()) {
        // A separator sets the mode for the piece after it; a first piece without one keeps the
        // mode of the include statement.
        if (included[at] == '+' || included[at] == '|') {
            mode = included[at] == '+' ? merge_mode::override_levels : merge_mode::augment;
            ++at;
        }
        const std::size_t end = included.find_first_of("+|", at);
        std::string piece = included.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? included.size() : end;
        const std::size_t group = piece.find(':');
        if (group != std::string::npos) {
            if (piece.substr(group + 1) != "1") {
                continue;
            }
            piece.erase(group);
        }
        const std::size_t open = piece.find('(');
        const std::string file = piece.substr(0, open);
        // For ru(common) the '(' is at 2 and the ')' at 9, so 9 - 2 - 1 = 6 characters are taken:
        // common.
        const std::string name =
            open == std::string::npos ? "" : piece.substr(open + 1, piece.find(')') - open - 1);
        // The piece gets a map of its own so that overriding inside it stays inside it. Resolved
        // straight into keys, its definitions would replace held symbols even when the piece is
        // meant to augment.
        layout_keys piece_keys;
        if (!resolve_file_section(folder, file, name, &piece_keys, depth)) {
            return false;
        }
        merge_keys(keys, piece_keys, mode);
    }
    return true;
}

bool load_layout(const std::string &symbols_folder, const std::string &layout,
                 const std::string &variant, layout_keys *keys) {
    // The map is not cleared first, so keys already in it take part in the merge.
    return resolve_file_section(symbols_folder, layout, variant, keys, 0);
}

} // namespace s_key_table
