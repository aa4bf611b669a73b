#include "controller/key_binding.hpp"

#include <gtest/gtest.h>

namespace {

TEST(KeyBinding, EachBoundKeyGivesItsLetter) {
    struct binding {
        decoder::virtual_key key;
        char letter;
    };
    const binding expected[] = {
        {0x1B, 'q'}, {0x20, 'm'}, {0x25, 'l'}, {0x26, 'u'}, {0x27, 'r'}, {0x28, 'd'}, {0x53, 's'},
    };
    for (const binding &bound : expected) {
        EXPECT_EQ(controller::command_for_key(bound.key), bound.letter) << "key " << bound.key;
    }
}

TEST(KeyBinding, EveryOtherKeyGivesNoCommand) {
    int bound = 0;
    for (unsigned key = 0; key <= 0xFFFF; ++key) {
        if (controller::command_for_key(static_cast<decoder::virtual_key>(key)) !=
            controller::NO_COMMAND) {
            ++bound;
        }
    }
    EXPECT_EQ(bound, 7);
}

} // namespace
