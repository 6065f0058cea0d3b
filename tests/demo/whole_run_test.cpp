// Whole runs of the demo, watched from inside: scene boundaries, the values each scene
// inherits and sets, the projected vertices of every pass, the finale's pacing and text
// schedule at several machine speeds, and ESC in scenes of every kind. The runs are
// made once per speed and shared by the tests of this program.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "data/embedded.h"
#include "effects/effects.h"
#include "hardware/hardware.h"
#include "run_log.h"

namespace gloamwick {
namespace {

using testing::FrameLog;
using testing::PassLog;
using testing::RunLog;

// The thresholds of the 43 scenes, as the timeline gives them.
constexpr std::uint16_t ends_after[44] = {
    0,  // no scene 0
    64, 384, 768, 864, 960, 1056, 1152, 1248, 1344, 1440, 1536, 1632, 1728, 1824, 1920, 2112, 2304,
    2448, 2784, 3456, 4224, 4352, 4608, 4992, 5376, 6144, 6240, 7296, 7344, 7680, 8064, 8448, 8832,
    8928, 9888, 10368, 10752, 11136, 11200, 11328, 13440, 13536, 13728};
// Equals ends_after[43]. Tick 0 has a frame too, so a run with one frame per tick has 13729
// frames.
constexpr std::uint16_t last_tick = 13728;

// Thresholds are inclusive: tick 64 gives scene 1 and tick 65 gives scene 2. The result 44 means
// past the last scene, from tick 13729 on.
int scene_at(std::uint16_t t) {
    for (int n = 1; n <= 43; ++n)
        if (t <= ends_after[n]) return n;
    return 44;
}

// Gives one frame per tick, so that in this run the frame index and the tick are the same number.
host::MachineSpeed tick_speed() { return host::MachineSpeed{host::MachineSpeed::Kind::tick, 0}; }
host::MachineSpeed fps(std::uint32_t n) { return host::MachineSpeed{host::MachineSpeed::Kind::frames_per_second, n}; }

const RunLog& run_at(const host::MachineSpeed& speed) { return testing::shared_run(speed); }
const RunLog& tick_run() { return run_at(tick_speed()); }

// The expected DAC bytes of a palette mix: factor 0 gives from, 128 gives to exactly.
std::array<std::uint8_t, 192> blend(int from, int to, int factor) {
    std::array<std::uint8_t, 192> out{};
    for (int i = 0; i < 192; ++i) {
        const int a = palette(from)[i];
        const int b = palette(to)[i];
        // The shift rounds down for falling components too: from 10 to 7 at factor 48 it takes
        // -144 >> 7 = -2 and gives 8, where a division by 128 would cut to -1 and give 9.
        out[i] = static_cast<std::uint8_t>(a + ((b - a) * factor >> 7));  // floor of the quotient
    }
    return out;
}
// Takes 64 entries of three components. For first_entry 64 the copy starts at byte 192; the range
// must end within the DAC, so first_entry can be 192 at most.
std::array<std::uint8_t, 192> dac_range(const std::array<std::uint8_t, vga::dac_bytes>& dac, int first_entry) {
    std::array<std::uint8_t, 192> out{};
    std::copy_n(dac.begin() + 3 * first_entry, 192, out.begin());
    return out;
}
// Copies the palette into an array so that EXPECT_EQ compares the 192 bytes with those of
// dac_range, not two addresses.
std::array<std::uint8_t, 192> stored(int n) {
    std::array<std::uint8_t, 192> out{};
    std::copy_n(palette(n), 192, out.begin());
    return out;
}

// ---- Scene boundaries.

TEST(SceneBoundaries, AtTickSpeedFrameKHasTicksKAndBelongsToTheSceneOfK) {
    const RunLog& run = tick_run();
    // Checked first, since the loop only visits frames that exist and would miss a run that
    // stopped early.
    ASSERT_EQ(run.frames.size(), last_tick + 1u);
    for (std::size_t k = 0; k < run.frames.size(); ++k) {
        ASSERT_EQ(run.frames[k].ticks, k) << "frame " << k;
        ASSERT_EQ(run.frames[k].scene, scene_at(static_cast<std::uint16_t>(k))) << "frame " << k;
    }
    EXPECT_TRUE(run.terminated);
    EXPECT_EQ(run.return_code, 0);
    // Mode 3 is the 80-column text mode, so the run must hand the screen back as DOS expects it.
    EXPECT_EQ(run.final_video_mode, 3);
}

TEST(SceneBoundaries, EveryEntryRunsOnceInOrderJustBeforeItsFirstFrame) {
    const RunLog& run = tick_run();
    ASSERT_EQ(run.entries.size(), 43u);
    for (int n = 1; n <= 43; ++n) {
        SCOPED_TRACE("scene " + std::to_string(n));
        EXPECT_EQ(run.entries[n - 1].scene, n);
        // The frames before scene n are those of ticks 0 to ends_after[n - 1], one more than the
        // threshold: 65 before scene 2. Scene 1 needs its own case, as the formula would give 1
        // for it.
        EXPECT_EQ(run.entries[n - 1].frames_before, n == 1 ? 0u : ends_after[n - 1] + 1u);
    }
}

// Faster than the clock, every tick still gets at least one frame and a scene change
// skips none.
TEST(SceneBoundaries, At70FpsEveryTickIsDrawnAndScenesFollowTheirThresholds) {
    const RunLog& run = run_at(fps(70));
    std::vector<int> frames_per_tick(last_tick + 1, 0);
    std::uint16_t previous = 0;
    for (const FrameLog& frame : run.frames) {
        ASSERT_GE(frame.ticks, previous);
        // Also guards the index into frames_per_tick below.
        ASSERT_LE(frame.ticks, last_tick);
        ASSERT_EQ(frame.scene, scene_at(frame.ticks)) << "ticks " << frame.ticks;
        ++frames_per_tick[frame.ticks];
        previous = frame.ticks;
    }
    for (std::uint16_t t = 0; t <= last_tick; ++t) ASSERT_GE(frames_per_tick[t], 1) << "ticks " << t;
    // With no tick missed, a larger count means that some ticks were drawn more than once, which
    // is the case this speed is here to cover.
    EXPECT_GT(run.frames.size(), last_tick + 1u);
}

// ---- Projected vertices.

TEST(ProjectedVertices, EveryPassOfTheWholeRunLiesOnTheScreen) {
    const RunLog& run = tick_run();
    ASSERT_FALSE(run.passes.empty());
    // Collected for the printout at the end only; the checks are made on the single passes.
    std::map<int, PassLog> range;  // per scene
    for (const PassLog& pass : run.passes) {
        // A pass without vertices would say nothing about the screen, so it fails here before its
        // range is looked at.
        ASSERT_GT(pass.vertex_count, 0) << "scene " << pass.scene << " frame " << pass.frame << " mesh " << pass.mesh;
        ASSERT_TRUE(pass.on_screen()) << "scene " << pass.scene << " frame " << pass.frame << " mesh " << pass.mesh
                                      << ": x " << pass.min_x << ".." << pass.max_x << ", y " << pass.min_y << ".."
                                      << pass.max_y;
        PassLog& r = range[pass.scene];
        r.min_x = std::min(r.min_x, pass.min_x);
        r.max_x = std::max(r.max_x, pass.max_x);
        r.min_y = std::min(r.min_y, pass.min_y);
        r.max_y = std::max(r.max_y, pass.max_y);
    }
    for (const auto& [scene, r] : range)
        std::printf("scene %2d: x %3u..%3u  y %3u..%3u\n", scene, r.min_x, r.max_x, r.min_y, r.max_y);
}

// The object scenes keep well inside the screen: x 33 to 286, y 6 to 192.
TEST(ProjectedVertices, ObjectScenesStayWellInside) {
    for (const PassLog& pass : tick_run().passes) {
        if (pass.scene < 19 || pass.scene > 39) continue;
        ASSERT_TRUE(pass.min_x >= 33 && pass.max_x <= 286 && pass.min_y >= 6 && pass.max_y <= 192)
            << "scene " << pass.scene << " frame " << pass.frame << " mesh " << pass.mesh << ": x " << pass.min_x
            << ".." << pass.max_x << ", y " << pass.min_y << ".." << pass.max_y;
    }
}

// In scene 43 the bell backs away by 8 units per tick from 400; from s 88 on every vertex
// lies 1020 or more deep, at depth 0, which never passes the depth test.
TEST(ProjectedVertices, TheLastBellPassesOutOfReachFromS88) {
    const auto passes = tick_run().passes_of(43);
    ASSERT_FALSE(passes.empty());
    for (const PassLog* pass : passes) {
        // Each line reads as "if, then": from s 88 on the greatest depth is 0, and before s 80 it
        // is above 0. From s 80 to 87 neither line demands anything, which leaves room for the
        // ticks in which the last vertices go out of reach.
        ASSERT_TRUE(pass->scene_ticks < 88 || pass->max_depth == 0) << "s " << pass->scene_ticks;
        ASSERT_TRUE(pass->scene_ticks >= 80 || pass->max_depth > 0) << "s " << pass->scene_ticks;
    }
}

// ---- What each scene inherits and sets, against the nominal values of the timeline.

enum class Which { first, last, every };

struct PoseCase {
    int scene;
    int mesh;            // 0: any mesh
    // Picks among the scene's passes of that mesh in run order: the first one, the last one, or
    // each of them.
    Which which;
    const char* field;
    int expected;
    // Shown in the trace of a failing row, with s and a standing for scene_ticks and anim_ticks.
    const char* why;
};

// A name other than the first five gives angle_z, so the field of a row must be spelt exactly as
// it is here.
int field_of(const ObjectPose& pose, const std::string& field) {
    if (field == "x") return pose.x;
    if (field == "y") return pose.y;
    if (field == "z") return pose.z;
    if (field == "angle_x") return pose.angle_x;
    if (field == "angle_y") return pose.angle_y;
    return pose.angle_z;
}

TEST(InheritedValues, PosesOfThePassesMatchTheNominalValues) {
    // Rows build on each other: scene 19 ends at z 430, and scenes 20 to 23 must still show it.
    // Changing the length or step of one scene therefore moves the values of later ones. The
    // values of scene 39 reach scene 43, as the three scenes between make no passes. In the
    // reasons, t8 is the low byte of the tick: 11200 is 43 x 256 + 192, so 192.
    const PoseCase cases[] = {
        {2, 1, Which::first, "z", 1135, "first frame at t 65: 1200 - 65"},
        {3, 1, Which::last, "z", 432, "last frame at t 768"},
        {4, 1, Which::every, "z", 432, "credit screens keep scene 3's distance"},
        {10, 1, Which::every, "z", 432, ""},
        {16, 1, Which::every, "z", 432, "the melt keeps it too"},
        {16, 1, Which::every, "x", 0, "start-up's x and y"},
        {16, 1, Which::every, "y", 0, ""},
        {17, 1, Which::first, "z", 432, "432 - 2s from s 0"},
        {17, 1, Which::last, "z", 50, "s 191"},
        {18, 1, Which::first, "z", 48, ""},
        {18, 1, Which::last, "z", 1192, "48 + 8 x 143"},
        {19, 2, Which::first, "z", 1100, ""},
        {19, 3, Which::last, "z", 430, "1100 - 2 x 335"},
        {19, 0, Which::every, "y", 50, ""},
        {19, 0, Which::every, "x", 0, ""},
        {20, 0, Which::every, "z", 430, "scene 19's last z"},
        {21, 0, Which::every, "z", 430, ""},
        {22, 0, Which::every, "z", 430, ""},
        {23, 0, Which::every, "z", 430, ""},
        {23, 0, Which::every, "y", 50, ""},
        {24, 3, Which::every, "z", 430, "the pestle stays"},
        {24, 2, Which::first, "z", 428, "the mortar starts at 428 + 2a, a 0"},
        {24, 2, Which::last, "z", 1194, "428 + 2 x 383"},
        {25, 3, Which::every, "z", 430, "z put back after pass A of scene 24"},
        {26, 3, Which::every, "z", 430, ""},
        {27, 2, Which::first, "z", 1100, ""},
        {27, 2, Which::last, "z", 340, "1100 - 8 x 95"},
        {28, 2, Which::every, "z", 340, "scene 27's last z"},
        {29, 2, Which::first, "z", 332, "332 + a, a 0"},
        {30, 6, Which::every, "x", 0, ""},
        {30, 6, Which::every, "y", -40, ""},
        {30, 6, Which::first, "z", 1100, ""},
        {30, 6, Which::last, "z", 430, ""},
        {31, 6, Which::every, "z", 430, "scene 30's last z"},
        {32, 6, Which::every, "z", 430, ""},
        {33, 6, Which::every, "z", 430, ""},
        {33, 6, Which::every, "angle_z", 0, "k: scene 32's last angle_z, t8 of 8448"},
        {34, 6, Which::every, "angle_z", 0, "k kept through scene 34"},
        {34, 6, Which::first, "z", 428, "428 + 8s"},
        {35, 0, Which::every, "y", 0, ""},
        {35, 4, Which::first, "z", 1100, ""},
        {35, 5, Which::last, "z", 141, "1100 - 959"},
        {36, 4, Which::first, "z", 140, ""},
        {37, 7, Which::first, "z", 1200, ""},
        {37, 7, Which::last, "z", 434, "1200 - 2 x 383"},
        {38, 7, Which::every, "z", 434, "scene 37's last z"},
        {39, 7, Which::every, "angle_y", 128, "scene 38's last angle_y, t8 of 11136"},
        {39, 7, Which::first, "z", 432, ""},
        {39, 7, Which::last, "z", 369, "432 - 63"},
        {39, 7, Which::last, "y", 31, "63 >> 1"},
        {39, 7, Which::last, "angle_x", 192, "t8 of 11200"},
        {39, 7, Which::last, "angle_z", 192, ""},
        {43, 7, Which::first, "z", 400, ""},
        {43, 7, Which::every, "x", 0, "inherited from scene 39"},
        {43, 7, Which::every, "y", 31, ""},
        {43, 7, Which::every, "angle_x", 192, ""},
        {43, 7, Which::every, "angle_y", 128, ""},
        {43, 7, Which::every, "angle_z", 192, ""},
    };
    const RunLog& run = tick_run();
    for (const PoseCase& c : cases) {
        SCOPED_TRACE("scene " + std::to_string(c.scene) + " " + c.field + " (" + c.why + ")");
        std::vector<const PassLog*> passes;
        for (const PassLog* p : run.passes_of(c.scene))
            if (c.mesh == 0 || p->mesh == c.mesh) passes.push_back(p);
        // Without this, a row naming a mesh the scene does not draw would pass unseen under every,
        // and front() and back() would have nothing to return.
        ASSERT_FALSE(passes.empty());
        switch (c.which) {
        case Which::first: EXPECT_EQ(field_of(passes.front()->pose, c.field), c.expected); break;
        case Which::last: EXPECT_EQ(field_of(passes.back()->pose, c.field), c.expected); break;
        case Which::every:
            for (const PassLog* p : passes) ASSERT_EQ(field_of(p->pose, c.field), c.expected) << "frame " << p->frame;
            break;
        }
    }
}

// Which meshes each scene draws, in the order of its passes within a frame.
TEST(InheritedValues, MeshesOfEachScenesPasses) {
    struct Case {
        // Both ends are included, and all scenes of the range draw the same list in each frame.
        int first, last;
        std::vector<int> meshes;
    };
    const Case cases[] = {
        {2, 18, {1}},    {19, 24, {2, 3}}, {25, 26, {3}}, {27, 29, {2}},
        {30, 34, {6}},   {35, 36, {4, 4, 4, 4, 4, 5}}, {37, 39, {7}}, {43, 43, {7}},
    };
    const RunLog& run = tick_run();
    for (const Case& c : cases)
        for (int scene = c.first; scene <= c.last; ++scene) {
            SCOPED_TRACE("scene " + std::to_string(scene));
            const auto passes = run.passes_of(scene);
            const auto frames = run.frames_of(scene);
            // The count comes first: it shows a pass missing at the end of the scene, which the
            // loop below would not notice.
            ASSERT_EQ(passes.size(), frames.size() * c.meshes.size());
            for (std::size_t i = 0; i < passes.size(); ++i)
                ASSERT_EQ(passes[i]->mesh, c.meshes[i % c.meshes.size()]) << "pass " << i;
        }
    for (int scene : {1, 40, 41, 42}) EXPECT_TRUE(run.passes_of(scene).empty()) << "scene " << scene;
}

TEST(InheritedValues, PaletteAndFinaleParametersAtEntry) {
    const RunLog& run = tick_run();
    // EXPECT is used because ASSERT returns without a value, which a lambda returning a pointer
    // does not allow.
    const auto entry = [&](int scene) {
        const testing::EntryLog* e = run.entry(scene);
        EXPECT_NE(e, nullptr) << "scene " << scene;
        return e;
    };
    EXPECT_EQ(dac_range(entry(2)->dac, 0), stored(1)) << "palette 1 at full level";
    EXPECT_EQ(dac_range(entry(19)->dac, 0), stored(3)) << "palette 3 after scene 18";
    EXPECT_EQ(dac_range(entry(23)->dac, 0), stored(2)) << "scene 22's last frame at 4352 loads palette 2";
    EXPECT_EQ(entry(30)->blend_factor, 128) << "scene 22's last factor";
    EXPECT_EQ(dac_range(entry(30)->dac, 0), stored(4)) << "palette 5 mixed fully towards palette 4";
    EXPECT_EQ(entry(37)->blend_from, palette(5));
    EXPECT_EQ(entry(37)->blend_to, palette(1));
    EXPECT_EQ(entry(37)->blend_factor, 48);
    // Factor 48 is three eighths of the way from palette 5 to palette 1.
    EXPECT_EQ(dac_range(entry(37)->dac, 0), blend(5, 1, 48));
    EXPECT_EQ(dac_range(entry(43)->dac, 0), blend(5, 1, 48)) << "kept through the finale";
    // The flame has entries 64 to 127 to itself. That is why the mix in entries 0 to 63 can still
    // be there when scene 43 starts.
    EXPECT_EQ(dac_range(entry(40)->dac, 64), stored(6)) << "flame colours, unscaled";
    EXPECT_EQ(entry(40)->text_line, 0) << "the first closing line";
    EXPECT_EQ(entry(40)->scene_ticks, 0);
    EXPECT_EQ(entry(41)->flame_sources_off, 0);
    EXPECT_EQ(entry(42)->flame_sources_off, 1);
    // Scene 39 is the last entry before the finale, and entry 64 + red must still hold red at that
    // level with no green. Scene 40 then has palette 6 in the same entries.
    for (int red = 0; red < 64; ++red) {  // the start-up red ramp until the finale
        EXPECT_EQ(entry(39)->dac[3 * (64 + red)], red);
        EXPECT_EQ(entry(39)->dac[3 * (64 + red) + 1], 0);
    }
    // The log shows the state after the entry has run: scene 17's last frame has s 191, and scene
    // 18 is already back at 0.
    for (int scene : {17, 18, 19, 20, 21, 27, 30, 31, 34, 35, 36, 37, 39, 40, 43})
        EXPECT_EQ(entry(scene)->scene_ticks, 0) << "scene " << scene << " resets scene_ticks";
    for (int scene : {24, 25, 29}) EXPECT_EQ(entry(scene)->anim_ticks, 0) << "scene " << scene << " resets anim_ticks";
    // Scene 27 draws ticks 6145 to 6240 with s 0 to 95, so the next value is 96; a reset here
    // would break the count that scene 28 takes over.
    EXPECT_EQ(entry(28)->scene_ticks, 96) << "scene 28 goes on counting from scene 27";
}

// ---- Edge cases of single scenes.

TEST(SceneEdgeCases, Scene1LoadsPaletteLevelTForEveryTickUpTo64) {
    const auto frames = tick_run().frames_of(1);
    // Ticks 0 to 64 are 65 frames, so both level 0 and the full level 64 are shown.
    ASSERT_EQ(frames.size(), 65u);
    for (const FrameLog* f : frames) EXPECT_EQ(f->palette_level, f->ticks);
    // Scene 2 starts at tick 65, yet the level stays at 64.
    EXPECT_EQ(tick_run().frames_of(2).front()->palette_level, 64);
}

TEST(SceneEdgeCases, Scene22BlendFactorRisesFrom1To128) {
    const auto frames = tick_run().frames_of(22);
    ASSERT_EQ(frames.size(), 128u);
    EXPECT_EQ(frames.front()->blend_factor, 1);
    EXPECT_EQ(frames.back()->blend_factor, 128);
    // Tick 4224 still belongs to scene 21, so the factor starts at 1, and only the last frame, at
    // 4352, reaches 128 and with it the whole target palette.
    for (const FrameLog* f : frames) EXPECT_EQ(f->blend_factor, f->ticks - 4224);
}

TEST(SceneEdgeCases, Scene31SwingsTheFactorBetween0And127) {
    const auto frames = tick_run().frames_of(31);
    // One swing takes 64 ticks, so s 64 and 80 repeat s 0 and 16. The top is 127, not 128, so the
    // mix stops just short of its target: from 0 to 63 it gives 8001 >> 7 = 62.
    const std::map<int, int> nominal = {{0, 64}, {16, 127}, {32, 64}, {48, 0}, {64, 64}, {80, 127}};
    int checked = 0;
    for (const FrameLog* f : frames) {
        EXPECT_GE(f->blend_factor, 0);
        EXPECT_LE(f->blend_factor, 127);
        const auto it = nominal.find(f->scene_ticks);
        if (it != nominal.end()) {
            EXPECT_EQ(f->blend_factor, it->second) << "s " << f->scene_ticks;
            ++checked;
        }
    }
    // Makes sure that each of the six nominal points was met by a frame; otherwise a missing s
    // would go unnoticed.
    EXPECT_EQ(checked, 6);
}

TEST(SceneEdgeCases, Scene20RocksWithinSixteenUnits) {
    for (const PassLog* p : tick_run().passes_of(20)) {
        const int angle_y = p->pose.angle_y;
        // Angles count 256 to the turn, so 240 to 255 stand for -16 to -1 and the allowed range is
        // -16 to 15.
        ASSERT_TRUE(angle_y <= 15 || angle_y >= 240) << angle_y;
    }
}

TEST(SceneEdgeCases, Scenes33And34PutTheTurnAboutZBackAfterEveryPass) {
    for (int scene : {33, 34})
        for (const FrameLog* f : tick_run().frames_of(scene)) ASSERT_EQ(f->pose.angle_z, 0) << "scene " << scene;
    // This is the value the two scenes take over and have to return to: scene 32 ends at tick
    // 8448, a multiple of 256.
    EXPECT_EQ(tick_run().frames_of(32).back()->pose.angle_z, 0);
}

TEST(SceneEdgeCases, Scene24PutsZBackAfterTheMortarsPass) {
    // The mortar is drawn first, at 428 + 2a, and the pestle after it at 430. If z were not put
    // back between the passes, the pestle would move off with the mortar, and scene 25 would
    // inherit the wrong distance.
    for (const FrameLog* f : tick_run().frames_of(24)) ASSERT_EQ(f->pose.z, 430) << "ticks " << f->ticks;
}

TEST(SceneEdgeCases, Scene26SwingsThePestleBySineOfA) {
    // The table holds signed values in unsigned bytes: 255 means -1, so without the cast the swing
    // would go to one side only. The index wraps after 256 ticks, so a 300 reads entry 44.
    for (const FrameLog* f : tick_run().frames_of(26))
        ASSERT_EQ(f->pose.x, static_cast<std::int8_t>(data::sine_table[f->anim_ticks & 255])) << "a " << f->anim_ticks;
}

// ---- The finale's pacing and text schedule.

struct PacingCase {
    host::MachineSpeed speed;
    // Becomes the end of the test's name, so it must be unique within the suite and made of
    // characters that GoogleTest accepts there.
    const char* name;
};

// Has no state of its own; it only carries the speed to the tests, which fetch the shared run for
// it.
class FinalePacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(FinalePacing, FlameStepsNeverTwiceWithinTwoTicks) {
    const RunLog& run = run_at(GetParam().speed);
    ASSERT_FALSE(run.flame_steps.empty());
    EXPECT_EQ(run.flame_steps.front().ticks, 11203) << "scene 40 starts at 11201 with s 0";
    for (std::size_t i = 0; i < run.flame_steps.size(); ++i) {
        const auto& step = run.flame_steps[i];
        ASSERT_GE(step.scene, 40);
        ASSERT_LE(step.scene, 42);
        ASSERT_EQ(step.flame_count, i + 1) << "flame_count goes up by one before every step";
        if (i > 0) {
            // Measured in ticks, not in frames, since the flame must burn at the same pace on each
            // machine.
            const int gap = step.ticks - run.flame_steps[i - 1].ticks;
            ASSERT_GE(gap, 2) << "step " << i;
            // The kind is asked first because tick_speed() leaves frames_per_second at 0, which
            // would otherwise count as slow. Below 50 frames a second some ticks have no frame, so
            // a step that falls due on one waits for the next frame and the gap grows to 3.
            if (GetParam().speed.kind == host::MachineSpeed::Kind::tick || GetParam().speed.frames_per_second >= 50)
                ASSERT_EQ(gap, 2) << "a frame follows every tick";
            else
                ASSERT_LE(gap, 3) << "a frame follows within two ticks";
        }
    }
    // 13536 is the last tick of scene 42. Scene 43 adds no step, so its frames must all show the
    // final count.
    EXPECT_LE(run.flame_steps.back().ticks, 13536);
    for (const FrameLog* f : run.frames_of(43)) EXPECT_EQ(f->flame_count, run.flame_steps.size());
}

TEST_P(FinalePacing, LinesAreStampedOnTheScheduleOfPEqualsTMinus11328) {
    const RunLog& run = run_at(GetParam().speed);
    std::map<int, int> stamps_of_line;
    for (const auto& stamp : run.stamps) {
        const int p = stamp.ticks - 11328;
        ASSERT_GE(p, 1);
        // 2112 is 13440 - 11328, so p covers exactly the ticks of scene 41, which begin at p 1.
        ASSERT_LE(p, 2112);
        ASSERT_EQ(p & 16, 0) << "p " << p << ": the second half of a period stamps nothing";
        // A period lasts 32 ticks, and bit 16 of p tells its halves apart: p 40 is in period 1
        // with the bit clear and may stamp, while p 50 may not.
        const int period = p >> 5;
        // The four places are used in turn, so period 66, the last one, takes place 66 & 3 = 2,
        // which is 2839.
        constexpr std::uint16_t positions[4] = {2580, 3228, 2839, 2970};
        ASSERT_EQ(stamp.target, positions[period & 3]) << "p " << p;
        // The line stamped in period n is line n + 1, found by counting through the list.
        std::uint16_t position = 0;
        // Each line is stored as a length byte followed by that many bytes, so the next one starts
        // at position + length + 1: after a line of length 10 at 0 comes the line at 11.
        for (int i = 0; i < period; ++i) position = static_cast<std::uint16_t>(position + data::closing_lines[position] + 1);
        ASSERT_EQ(stamp.text_line, position) << "p " << p;
        ++stamps_of_line[period + 1];
    }
    bool frame_at_13440 = false;
    for (const FrameLog* f : run.frames_of(41)) frame_at_13440 |= f->ticks == 13440;
    for (int line = 1; line <= 66; ++line) EXPECT_GT(stamps_of_line[line], 0) << "line " << line;
    EXPECT_EQ(stamps_of_line[67] > 0, frame_at_13440) << "line 67 only in a frame at t 13440";
    // The position in the list must stay where scene 41 left it while the flame dies.
    for (const FrameLog* f : run.frames_of(42)) EXPECT_EQ(f->text_line, run.frames_of(41).back()->text_line);
}

// Of the three, only fps30 lies below 50 frames a second, so it alone takes the branch that
// permits a gap of 3 ticks.
INSTANTIATE_TEST_SUITE_P(Speeds, FinalePacing,
                         ::testing::Values(PacingCase{tick_speed(), "tick"}, PacingCase{fps(70), "fps70"},
                                           PacingCase{fps(30), "fps30"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FinaleSchedule, AtTickSpeedLine1For15TicksAndLine67OnlyAtTheLastTick) {
    const RunLog& run = tick_run();
    ASSERT_EQ(run.stamps.size(), 15u + 65u * 16u + 1u);  // p 1-15, periods 1 to 65, p 2112
    EXPECT_EQ(run.stamps.front().ticks, 11329);
    EXPECT_EQ(run.stamps.front().target, 2580);
    EXPECT_EQ(run.stamps.back().ticks, 13440);
    EXPECT_EQ(run.stamps.back().target, 2839);
    // Steps fall on the odd ticks from 11203 to 13535, which makes 1167; the next one, 13537,
    // would already lie in scene 43.
    EXPECT_EQ(run.flame_steps.size(), (13535u - 11203u) / 2u + 1u);
}

// ---- ESC.

struct EscCase {
    // The tick in which ESC is seen. That tick gets no frame, so the last one drawn is at - 1; the
    // value must be at least 1 for frames.back() to exist.
    std::uint32_t at;
    const char* what;
};

// Carries one EscCase to the test below, which then makes a run of its own for each.
class EscapeKey : public ::testing::TestWithParam<EscCase> {};

TEST_P(EscapeKey, EndsTheRunWithinOneFrameAndTheSkippedEntriesStillRun) {
    const std::uint32_t at = GetParam().at;
    // Goes on from the shared straight run instead of starting over. The last value is true only
    // in the runs compared frame by frame, hashes included; this test looks at no hash.
    const RunLog run = testing::record_run_from(tick_run(), {tick_speed(), at, false});
    ASSERT_EQ(run.frames.size(), at) << "frames 0 to T - 1, then the script falls through";
    EXPECT_EQ(run.frames.back().ticks, at - 1);
    EXPECT_TRUE(run.terminated);
    EXPECT_EQ(run.return_code, 0);
    EXPECT_EQ(run.final_video_mode, 3);
    // ESC skips frames but not entries: later scenes rely on what earlier entries set, so wherever
    // the key came, the last entry must find the mesh, the blend and the flame colours of a full
    // run.
    ASSERT_EQ(run.entries.size(), 43u);
    for (int n = 1; n <= 43; ++n) EXPECT_EQ(run.entries[n - 1].scene, n);
    const testing::EntryLog& last = run.entries.back();
    EXPECT_EQ(last.mesh, 7);
    EXPECT_EQ(last.flame_sources_off, 1);
    EXPECT_EQ(last.blend_to, palette(1));
    EXPECT_EQ(last.blend_factor, 48);
    EXPECT_EQ(dac_range(last.dac, 64), stored(6));
    EXPECT_EQ(dac_range(last.dac, 0), blend(5, 1, 48));
    // The text position moves only while scene 41 draws. For ESC at 11202 the last frame is at
    // 11201, in scene 40, so the position is still 0; for 11400 it has been in use and is not
    // checked.
    if (at - 1 <= ends_after[40]) {
        EXPECT_EQ(last.text_line, 0) << "scene 41 drew nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, EscapeKey,
    ::testing::Values(EscCase{1, "first_frame"}, EscCase{30, "fade_in"}, EscCase{200, "title"},
                      EscCase{800, "credit_screen"}, EscCase{900, "interlude"}, EscCase{2000, "logo_melt"},
                      EscCase{2400, "trails"}, EscCase{4300, "cross_fade"}, EscCase{9000, "cluster"},
                      EscCase{11202, "finale_before_first_step"}, EscCase{11400, "closing_text"},
                      EscCase{13500, "dying_flame"}, EscCase{13600, "last_bell"}),
    [](const auto& info) { return std::string(info.param.what); });

// The ESC runs here go on from a point of the straight run a little before the ESC; from
// there each is the run of its own from the start, frame hashes included.
void expect_from_a_kept_point_as_from_the_start(const host::MachineSpeed& speed, std::uint32_t at) {
    const RunLog& straight = run_at(speed);
    const testing::KeptPoint* point = testing::kept_point_before(straight, at);
    ASSERT_TRUE(point);
    // If the point were the start itself, the two runs below would be made the same way and their
    // agreement would prove nothing.
    EXPECT_GT(point->frames, 0u) << "a point after the start";
    const RunLog from_point = testing::record_run_from(straight, {speed, at, true});
    const RunLog from_start = testing::record_run({speed, at, true});
    // The two sizes come first for the sake of a readable failure; same_log says only whether the
    // logs agree.
    EXPECT_EQ(from_point.frames.size(), from_start.frames.size());
    EXPECT_EQ(from_point.entries.size(), from_start.entries.size());
    EXPECT_TRUE(testing::same_log(from_point, from_start));
}

TEST(EscapeKeyFromAKeptPoint, GivesTheRunFromTheStart) { expect_from_a_kept_point_as_from_the_start(tick_speed(), 2400); }

// At this speed a tick can have more than one frame, so 500 is not also a frame number; a point
// chosen by confusing the two would show here.
TEST(EscapeKeyAt70Fps, FromAKeptPointGivesTheRunFromTheStart) {
    expect_from_a_kept_point_as_from_the_start(fps(70), 500);
}

TEST(EscapeKeyAt70Fps, NoFrameAfterTheTickThatSawIt) {
    // One tick in scene 3 and one in scene 40, where the finale has begun but no closing line is
    // stamped yet.
    for (std::uint32_t at : {500u, 11300u}) {
        const RunLog run = testing::record_run_from(run_at(fps(70)), {fps(70), at, false});
        ASSERT_FALSE(run.frames.empty());
        // The tick of the last frame is checked in place of the number of frames, which at 70
        // frames a second is not equal to at.
        EXPECT_EQ(run.frames.back().ticks, at - 1);
        EXPECT_TRUE(run.terminated);
        EXPECT_EQ(run.entries.size(), 43u);
    }
}

}  // namespace
}  // namespace gloamwick
