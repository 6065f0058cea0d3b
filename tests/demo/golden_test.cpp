// The whole run at tick speed and at 70 frames per second against the committed golden
// frame hashes; a difference names the first frame, its ticks and its scene.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_log.h"

namespace gloamwick {
namespace {

// One line of a golden file: the frame number and ticks in decimal, then the hash in hex.
struct GoldenLine {
    std::uint64_t frame = 0;
    unsigned ticks = 0;
    std::uint64_t hash = 0;
};

// A file that cannot be opened is recorded as a failure and yields an empty list, which
// expect_matches then refuses.
std::vector<GoldenLine> read_golden(const std::string& name) {
    std::vector<GoldenLine> lines;
    std::ifstream in(std::string(GLOAMWICK_GOLDEN_DIR) + "/" + name);
    EXPECT_TRUE(in) << "cannot read tests/golden/" << name;
    std::string text;
    while (std::getline(in, text)) {
        GoldenLine line;
        std::istringstream fields(text);
        std::string hash;
        fields >> line.frame >> line.ticks >> hash;
        // Sixteen hex digits are the full 64 bits, so a shortened hash is noticed.
        EXPECT_EQ(hash.size(), 16u) << name << " line " << lines.size() + 1;
        line.hash = std::stoull(hash, nullptr, 16);
        lines.push_back(line);
    }
    return lines;
}

void expect_matches(const testing::RunLog& run, const std::string& name) {
    const std::vector<GoldenLine> golden = read_golden(name);
    // Without this an empty list would skip the loop below and compare no frame at all.
    ASSERT_FALSE(golden.empty());
    // Only the shared length is walked, so a differing frame is reported before a differing frame
    // count.
    const std::size_t common = std::min(golden.size(), run.frames.size());
    for (std::size_t k = 0; k < common; ++k) {
        const testing::FrameLog& frame = run.frames[k];
        // The assertions end the comparison at the first bad frame. The stored number must equal
        // the position, which catches a dropped or repeated line.
        ASSERT_EQ(golden[k].frame, k) << name;
        ASSERT_TRUE(golden[k].ticks == frame.ticks && golden[k].hash == frame.hash)
            << name << ": frame " << k << " (ticks " << frame.ticks << ", scene " << frame.scene
            << ") differs from the golden frame with ticks " << golden[k].ticks;
    }
    EXPECT_EQ(run.frames.size(), golden.size()) << name << ": number of frames";
}

TEST(GoldenFrames, TickSpeedRun) {
    // The run comes from the per-process store, so other tests using this speed do not record it
    // again.
    expect_matches(testing::shared_run(host::MachineSpeed{host::MachineSpeed::Kind::tick, 0}), "tick.hashes");
}

TEST(GoldenFrames, RunAt70FramesPerSecond) {
    expect_matches(testing::shared_run(host::MachineSpeed{host::MachineSpeed::Kind::frames_per_second, 70}),
                   "fps70.hashes");
}

}  // namespace
}  // namespace gloamwick
