#include <gtest/gtest.h>

#include "platform/screen.hh"

namespace {

// A front end redraws, and a writer trusts what it wrote, by the generation.
TEST(Screen, GenerationCountsChangesOnly) {
    Screen screen;
    screen.setCursorVisible(true);
    uint64_t shown = screen.generation();
    screen.setCursorVisible(true);
    EXPECT_EQ(screen.generation(), shown);
    screen.setCursorVisible(false);
    EXPECT_GT(screen.generation(), shown);
    EXPECT_FALSE(screen.cursorVisible());
    uint64_t hidden = screen.generation();
    screen.setCursor(3, 4);
    EXPECT_GT(screen.generation(), hidden);
    uint64_t moved = screen.generation();
    screen.putText(3, 4, "ab", NormalAttr);
    EXPECT_GT(screen.generation(), moved);
}

}  // namespace
