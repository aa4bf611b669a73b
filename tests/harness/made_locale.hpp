// A player's UTF-8 locale (ru_RU.UTF-8), made for a test in a folder of its
// own: machines that run tests seldom have it, and Wine takes the code pages
// of a Windows program from it.
#pragma once

#include <string>
#include <vector>

namespace harness {

struct made_locale {
    // LOCPATH, LC_ALL and LANG for the programs to run in it ("NAME=value");
    // empty when it could not be made.
    std::vector<std::string> settings;
    std::string why_not; // when it could not: the locale's source is missing, or localedef failed
    bool source_missing = false;
};

// Makes NAME's locale ("ru_RU") in UTF-8 under FOLDER with localedef.
made_locale make_locale(const char *name, const std::string &folder);

} // namespace harness
