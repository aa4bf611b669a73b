/*
 * Compiles a locale with localedef into a folder of the caller's and returns the environment
 * settings that point programs at it. When that fails, the settings stay empty and a reason is
 * returned instead.
 */
#include "harness/made_locale.hpp"

#include "harness/process_run.hpp"

#include <filesystem>

namespace harness {

static constexpr int LOCALEDEF_TIMEOUT_MS = 60000;

made_locale make_locale(const char *name, const std::string &folder) {
    made_locale made;
    const std::string source = std::string("/usr/share/i18n/locales/") + name;
    if (!installed("localedef") || !std::filesystem::exists(source)) {
        // Lets a caller tell a machine without the means from a localedef that ran and failed.
        made.source_missing = true;
        made.why_not = std::string("no locale ") + name + " to make (install locales)";
        return made;
    }
    const std::string locales = folder + "/locales";
    std::filesystem::create_directories(locales);
    const std::string locale = std::string(name) + ".UTF-8";
    const std::string into = locales + "/" + locale;
    const char *const argv[] = {"localedef", "-i", name, "-f", "UTF-8", into.c_str(), nullptr};
    const process_result result = run_process("localedef", argv, "", LOCALEDEF_TIMEOUT_MS);
    if (result.status != 0) {
        made.why_not = "localedef " + locale + ": " + result.errors;
        return made;
    }
    // LOCPATH names the parent folder, in which the C library looks for LC_ALL's name: ru_RU ends
    // up in FOLDER/locales/ru_RU.UTF-8.
    made.settings = {"LOCPATH=" + locales, "LC_ALL=" + locale, "LANG=" + locale};
    return made;
}

} // namespace harness
