/*
 * Checks command_for_key over the whole 16-bit range of key codes, with BOUND_KEYS serving both
 * tests: the keys in it must give their letters, and the codes not in it must give NO_COMMAND, so
 * a new binding needs a row here.
 */
#include "controller/key_binding.hpp"

#include "shared/case_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

using case_table::PrintTo;

struct binding_case {
    const char *name;
    decoder::virtual_key key;
    char letter;
};

// The seven keys and their letters, by their Windows virtual-key codes.
const binding_case BOUND_KEYS[] = {
    {"Esc", 0x1B, 'q'},   {"Space", 0x20, 'm'}, {"Left", 0x25, 'l'}, {"Up", 0x26, 'u'},
    {"Right", 0x27, 'r'}, {"Down", 0x28, 'd'},  {"S", 0x53, 's'},
};

class KeyBinding : public testing::TestWithParam<binding_case> {};

TEST_P(KeyBinding, GivesItsLetter) {
    EXPECT_EQ(controller::command_for_key(GetParam().key), GetParam().letter);
}

INSTANTIATE_TEST_SUITE_P(BoundKeys, KeyBinding, testing::ValuesIn(BOUND_KEYS),
                         case_table::case_name());

TEST(KeyBindingOfOtherKeys, GivesNoCommand) {
    // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (unsigned key = 0; key <= 0xFFFF; ++key) {
        const bool bound =
            std::any_of(std::begin(BOUND_KEYS), std::end(BOUND_KEYS),
                        [&](const binding_case &bound_key) { return bound_key.key == key; });
        if (!bound) {
            EXPECT_EQ(controller::command_for_key(static_cast<decoder::virtual_key>(key)),
                      controller::NO_COMMAND)
                << "key " << key;
        }
    }
}

} // namespace
