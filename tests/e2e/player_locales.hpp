// The locales a player outside the Latin scripts runs in, for the cases on
// text outside ASCII: under Wine a Windows program takes its code pages from
// the locale (C: 1252 and 437; Russian: 1251 and 866; Greek: 1253 and 737),
// and only the Russian ones hold Cyrillic. The C locale is its UTF-8 form:
// Wine's console writes 7-bit characters to a terminal in plain C.
#pragma once

#include "harness/made_locale.hpp"
#include "shared/case_table.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using case_table::PrintTo;

struct player_locale {
    const char *name;
    const char *made_from; // the locale localedef makes, or nullptr for one every system has
};

inline constexpr player_locale PLAYER_LOCALES[] = {
    {"C", nullptr},
    {"Russian", "ru_RU"},
    {"Greek", "el_GR"},
};

// The environment of a locale, set for the programs a case starts, and put
// back as it was at the end of the case.
struct locale_in_use {
    std::string folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::string why_not; // set when the locale could not be made
    bool source_missing = false;

    explicit locale_in_use(const player_locale &locale, const std::string &into) : folder(into) {
        std::vector<std::string> settings{"LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
        if (locale.made_from != nullptr) {
            const harness::made_locale made = harness::make_locale(locale.made_from, folder);
            source_missing = made.source_missing;
            why_not = made.why_not;
            settings = made.settings;
            if (settings.empty()) {
                return;
            }
        }
        for (const std::string &setting : settings) {
            const std::size_t equals = setting.find('=');
            const std::string name = setting.substr(0, equals);
            const char *was = std::getenv(name.c_str());
            saved.emplace_back(name,
                               was != nullptr ? std::optional<std::string>(was) : std::nullopt);
            setenv(name.c_str(), setting.substr(equals + 1).c_str(), 1);
        }
    }
    ~locale_in_use() {
        for (const auto &[name, was] : saved) {
            if (was) {
                setenv(name.c_str(), was->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::filesystem::remove_all(folder);
    }
    locale_in_use(const locale_in_use &) = delete;
    locale_in_use &operator=(const locale_in_use &) = delete;
};

} // namespace e2e
