// The scene tables as data: 43 rows numbered in order, each with a frame, thresholds that
// rise strictly in steps of 16 ticks up to 13728, as the timeline has them.
#include <gtest/gtest.h>

#include "demo/scenes.h"

namespace gloamwick {
namespace {

TEST(SceneTable, RowsAreNumberedInOrderAndEachHasAFrame) {
    for (int n = 1; n <= scene_count; ++n) {
        EXPECT_EQ(scene(n).number, n);
        EXPECT_NE(scene(n).frame, nullptr) << "scene " << n;
    }
}

TEST(SceneTable, ThresholdsRiseStrictlyInMultiplesOf16) {
    for (int n = 1; n <= scene_count; ++n) {
        EXPECT_EQ(scene(n).ends_after % 16, 0) << "scene " << n;
        if (n > 1) {
            EXPECT_GT(scene(n).ends_after, scene(n - 1).ends_after) << "scene " << n;
        }
    }
    EXPECT_EQ(scene(1).ends_after, 64);
    EXPECT_EQ(scene(18).ends_after, 2448);
    EXPECT_EQ(scene(39).ends_after, 11200);
    EXPECT_EQ(scene(scene_count).ends_after, 13728);
    EXPECT_LT(scene(scene_count).ends_after, 0xFF00) << "ESC's value lies above every threshold";
}

// The group boundaries of the three tables meet without a gap or overlap.
TEST(SceneTable, TheThreeTablesCoverScenes1To43) {
    EXPECT_EQ(opening_scenes.front().number, 1);
    EXPECT_EQ(opening_scenes.back().number, 18);
    EXPECT_EQ(object_scenes.front().number, 19);
    EXPECT_EQ(object_scenes.back().number, 39);
    EXPECT_EQ(finale_scenes.front().number, 40);
    EXPECT_EQ(finale_scenes.back().number, 43);
}

}  // namespace
}  // namespace gloamwick
