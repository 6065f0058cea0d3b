// The host core's small parts: command-line values and moments of the run, the DAC's widening, frame hashes, the
// keys' way to the emulated keyboard.
#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <vector>

#include "hardware/hardware.h"
#include "host/core/command_line.h"
#include "host/core/frame_hash.h"
#include "host/core/frame_image.h"
#include "host/core/key_relay.h"
#include "host/core/moment.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace gloamwick::host {
namespace {

// The refused texts are near misses. 0 and 11 lie just outside 1 to 10, and the signs, the leading
// space, the trailing letter and the hex prefix are forms that strtol would take in part or whole.
TEST(CommandLine, ReadsValuesAndRefusesTheRest) {
    EXPECT_EQ(parse_whole_number("7", 1, 10), 7u);
    for (const char* bad : {"", "0", "11", "-1", "+3", "3x", " 3", "0x3"}) EXPECT_FALSE(parse_whole_number(bad, 1, 10)) << bad;

    const auto size = parse_picture_size("1280x960");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 1280);
    EXPECT_EQ(size->height, 960);
    // 1281 and 961 are each one more than an accepted side, and 8x8 and 9000x960 are well formed
    // too, so the parser has to judge the numbers as well as the shape. A capital X is no
    // separator.
    for (const char* bad : {"1280", "1281x960", "1280x961", "8x8", "9000x960", "x960", "1280x", "1280X960"})
        EXPECT_FALSE(parse_picture_size(bad)) << bad;

    // A range may hold a single frame: first may equal last, but 6:5, which runs backwards, is
    // refused.
    const auto range = parse_frame_range("5:5");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 5u);
    EXPECT_EQ(range->last, 5u);
    for (const char* bad : {"5", "6:5", ":5", "5:", "a:b", "-1:3"}) EXPECT_FALSE(parse_frame_range(bad)) << bad;
}

TEST(Moment, ReadsSecondsMinutesFractionsAndFrames) {
    using Unit = Moment::Unit;
    const struct {
        const char* text;
        Moment moment;
        const char* reason;
    } cases[] = {
        {"83", {Unit::milliseconds, 83'000}, "whole seconds"},
        {"0", {Unit::milliseconds, 0}, "the start"},
        {"1:23", {Unit::milliseconds, 83'000}, "m:ss is the same moment as its seconds"},
        {"0:00", {Unit::milliseconds, 0}, "m:ss at the start"},
        {"4:34", {Unit::milliseconds, 274'000}, "the run's length as the page shows it"},
        {"120:00", {Unit::milliseconds, 7'200'000}, "minutes past 59"},
        {"83.5", {Unit::milliseconds, 83'500}, "a tenth"},
        {"1:23.04", {Unit::milliseconds, 83'040}, "hundredths after m:ss"},
        {"0.001", {Unit::milliseconds, 1}, "a millisecond"},
        {"007", {Unit::milliseconds, 7'000}, "leading zeros"},
        {"4150f", {Unit::frame, 4150}, "a frame"},
        {"0f", {Unit::frame, 0}, "frame 0"},
        {"100000000", {Unit::milliseconds, 100'000'000'000}, "the most seconds"},
        {"100000000f", {Unit::frame, 100'000'000}, "the most frames"},
    };
    for (const auto& c : cases) {
        std::string problem;
        // A fresh string for each case, so the last check shows that a successful parse leaves no
        // message behind.
        const auto moment = parse_moment("--at", c.text, problem);
        ASSERT_TRUE(moment) << c.text << ": " << problem;
        EXPECT_EQ(*moment, c.moment) << c.text << " (" << c.reason << ")";
        EXPECT_EQ(problem, "") << c.text;
    }
}

TEST(Moment, RefusesEverythingElseInOneSentenceThatSaysWhy) {
    // The option's name passed to parse_moment opens the sentence. The whole text is compared, so
    // a change of wording in the parser has to be made here as well.
    const std::string forms = "--from takes a moment as m:ss or seconds (such as 1:23, 83 or 83.5) or a frame as 4150f; ";
    // The shape of the text decides which reason is given: a final f makes it a frame number, so
    // 1:23f is refused as one and not as m:ss. The limit holds for the total: 1666667:00 is
    // 100,000,020 seconds, 20 too many. The row of nines does not fit in 64 bits and must still be
    // reported as too large, not wrap round to a small number.
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "nothing was given"},
        {"1:5", "'1:5' needs two digits of seconds after the colon"},
        {"1:005", "'1:005' needs two digits of seconds after the colon"},
        {"1:60", "'1:60' has more than 59 seconds after the colon"},
        {"83.", "'83.' needs 1 to 3 digits after the point"},
        {"83.1234", "'83.1234' needs 1 to 3 digits after the point"},
        {"83.5.1", "'83.5.1' needs 1 to 3 digits after the point"},
        {"83,5", "'83,5' is none of these"},
        {".5", "'.5' is none of these"},
        {"-1", "'-1' is none of these"},
        {"+3", "'+3' is none of these"},
        {" 83", "' 83' is none of these"},
        {"1:23:45", "'1:23:45' is none of these"},  // no hours
        {":23", "':23' is none of these"},
        {"1:", "'1:' is none of these"},
        {"1m23s", "'1m23s' is none of these"},
        {"0x10", "'0x10' is none of these"},
        {"f", "'f' is not a frame number from 0 to 100000000 and f"},
        {"1:23f", "'1:23f' is not a frame number from 0 to 100000000 and f"},
        {"-5f", "'-5f' is not a frame number from 0 to 100000000 and f"},
        {"100000001f", "'100000001f' is not a frame number from 0 to 100000000 and f"},
        {"100000001", "'100000001' is beyond 100000000 seconds"},
        {"100000000.5", "'100000000.5' is beyond 100000000 seconds"},
        {"1666667:00", "'1666667:00' is beyond 100000000 seconds"},
        {"99999999999999999999999", "'99999999999999999999999' is beyond 100000000 seconds"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(parse_moment("--from", c.text, problem)) << c.text;
        EXPECT_EQ(problem, forms + c.why) << c.text;
    }
}

TEST(Moment, IsTheFrameShownThenAtTheMachineSpeed) {
    const MachineSpeed tick{}, max{MachineSpeed::Kind::max, 0}, fps30{MachineSpeed::Kind::frames_per_second, 30};
    // The frame is milliseconds times frames a second over 1000, rounded down. At 50 a second
    // 83,019 ms gives 4150.95, so 4150, and 83,020 gives 4151; at 30 a second 33 ms gives 0.99 and
    // 34 ms gives 1.02. In the last case the product is 10^15 and the result 10^12, both beyond 32
    // bits.
    const struct {
        Moment moment;
        MachineSpeed speed;
        std::uint64_t frame;
        const char* reason;
    } cases[] = {
        {{Moment::Unit::milliseconds, 83'000}, tick, 4150, "50 frames a second at tick"},
        {{Moment::Unit::milliseconds, 83'019}, tick, 4150, "within a tick: the frame shown then"},
        {{Moment::Unit::milliseconds, 83'020}, tick, 4151, "the next tick's frame"},
        {{Moment::Unit::milliseconds, 83'000}, max, 4150, "max paces the deterministic run as tick"},
        {{Moment::Unit::milliseconds, 10'000}, fps30, 300, "N frames a second at N fps, as seeking counts"},
        {{Moment::Unit::milliseconds, 33}, fps30, 0, "frame 1 is due at 1/30 s"},
        {{Moment::Unit::milliseconds, 34}, fps30, 1, "and shows from then"},
        {{Moment::Unit::frame, 77}, fps30, 77, "a frame is that frame at any speed"},
        {{Moment::Unit::milliseconds, 100'000'000'000}, MachineSpeed{MachineSpeed::Kind::frames_per_second, 10'000},
         1'000'000'000'000, "the largest moment at the highest speed does not overflow"},
    };
    for (const auto& c : cases) EXPECT_EQ(moment_frame(c.moment, c.speed), c.frame) << c.reason;
}

TEST(FrameImage, WidensDacValuesWithBothEndsExact) {
    EXPECT_EQ(expand_dac_component(0), 0);
    // A shift left by two alone would stop at 252. Filling the low bits with the top two gives the
    // values expected here: 63 becomes 252 + 3 = 255, and 0x2A becomes 168 + 2 = 0xAA.
    EXPECT_EQ(expand_dac_component(63), 255);
    EXPECT_EQ(expand_dac_component(0x2A), 0xAA);
    // Shifting back gives each of the 64 values again, so no two DAC levels widen to the same
    // byte.
    for (int v = 0; v < 64; ++v) EXPECT_EQ(expand_dac_component(static_cast<std::uint8_t>(v)) >> 2, v);
}

// Every layout of a pixel shows the same widened DAC entry: RGB for files, XRGB for the
// window, RGBA (opaque) for the page.
TEST(FrameImage, EveryPixelLayoutShowsTheSameColour) {
    // A fixed seed gives the same bytes on every run, so a failing pixel can be found again.
    std::mt19937 random(20261224);
    std::vector<std::uint8_t> video(screen_bytes), dac(vga::dac_bytes);
    for (auto& b : video) b = static_cast<std::uint8_t>(random());
    // A DAC component has six bits; the mask keeps the random bytes in 0 to 63.
    for (auto& b : dac) b = static_cast<std::uint8_t>(random() & 63);
    std::vector<std::uint8_t> rgb(3 * screen_bytes), rgba(4 * screen_bytes);
    std::vector<std::uint32_t> xrgb(screen_bytes);
    screen_to_rgb24(video.data(), dac.data(), rgb.data());
    screen_to_rgba32(video.data(), dac.data(), rgba.data());
    // The last argument is the length of a row in bytes, four to a pixel, so the rows follow
    // without gaps and xrgb[i] is pixel i.
    screen_to_xrgb8888(video.data(), dac.data(), xrgb.data(), 4 * screen_width);
    for (std::uint32_t i = 0; i < screen_bytes; ++i) {
        // A screen byte is an index into the DAC's entries of three bytes: index 255 starts at
        // byte 765 and ends at 767, the last one.
        const std::uint8_t* entry = &dac[3 * video[i]];
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(rgb[3 * i + c], expand_dac_component(entry[c])) << "pixel " << i;
            ASSERT_EQ(rgba[4 * i + c], rgb[3 * i + c]) << "pixel " << i;
            // Component 0, red, sits at bit 16, green at bit 8 and blue at bit 0.
            ASSERT_EQ((xrgb[i] >> (16 - 8 * c)) & 0xFF, rgb[3 * i + c]) << "pixel " << i;
        }
        ASSERT_EQ(rgba[4 * i + 3], 0xFF) << "pixel " << i;
        ASSERT_EQ(xrgb[i] >> 24, 0u) << "pixel " << i;
    }
}

// The hasher skips rows unchanged since the last frame; its hashes must be frame_hash()'s
// whatever changes: a first frame, nothing, only the DAC, one pixel in the first or last
// row, scattered rows, everything. Its halves apart as the capture's pipeline uses them:
// the chain sees only the rows from the first changed one (the rows above it hold junk).
TEST(FrameHasher, GivesFrameHashForEverySequenceOfChanges) {
    std::mt19937 random(20261222);
    std::vector<std::uint8_t> video(mode13h::screen_bytes), dac(vga::dac_bytes);
    for (auto& b : video) b = static_cast<std::uint8_t>(random());
    for (auto& b : dac) b = static_cast<std::uint8_t>(random() & 63);
    // The hasher and the pair below it carry state from one frame to the next, so each must see
    // every frame once and in order; that is why all changes go through check.
    FrameHasher hasher;
    ChangedRows changed_rows;
    RowHashChain chain;
    std::vector<std::uint8_t> handed_over(mode13h::screen_bytes);
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::uint64_t expected = frame_hash(video.data(), dac.data());
        EXPECT_EQ(hasher.hash(video.data(), dac.data()), expected);
        const int first_row = changed_rows.first_changed(video.data());
        // Fresh junk each time shows up a chain that reads rows it was told are unchanged.
        // first_row must lie in 0 to 200: at 200 the junk fills the buffer and the copy below
        // moves nothing. The junk comes from the same generator as the changes, so drawing more or
        // less of it alters all later rounds.
        for (int i = 0; i < screen_width * first_row; ++i) handed_over[i] = static_cast<std::uint8_t>(random());
        std::copy(video.begin() + screen_width * first_row, video.end(), handed_over.begin() + screen_width * first_row);
        EXPECT_EQ(chain.hash(first_row, handed_over.data(), dac.data()), expected) << "from row " << first_row;
    };
    check("first frame");
    check("nothing changed");
    // Flipping the lowest bit keeps the byte within six bits, and no screen row changes with it.
    dac[767] ^= 1;
    check("only the DAC");
    video[0] ^= 0x80;
    check("first pixel");
    video[63999] ^= 0x01;
    check("last pixel");
    for (int round = 0; round < 200; ++round) {
        // 0 to 3 pixels are written, so some rounds repeat the last frame exactly.
        const int changes = static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) video[random() % video.size()] = static_cast<std::uint8_t>(random());
        check("scattered rows");
    }
    video[0] ^= 0x80;  // back to an earlier picture
    check("a pixel put back");
    for (auto& b : video) b = static_cast<std::uint8_t>(random());
    check("everything");
}

// Four frames at a time, row by row in step, the hashes are frame_hash()'s for the same
// changes, in batches cut anywhere: whole batches, a batch taken early, frames that change
// nothing between frames that change everything, a batch whose first frame changes least.
TEST(FrameBatchHasher, GivesFrameHashForEverySequenceOfChangesInAnyBatches) {
    std::mt19937 random(20270101);
    std::vector<std::uint8_t> video(mode13h::screen_bytes), dac(vga::dac_bytes);
    for (auto& b : video) b = static_cast<std::uint8_t>(random());
    for (auto& b : dac) b = static_cast<std::uint8_t>(random() & 63);
    FrameBatchHasher hasher;
    std::vector<std::uint64_t> expected, got;
    // Only the first count entries are filled. A take with no frame waiting must add nothing, or
    // the totals compared at the end would differ.
    const auto take = [&] {
        std::uint64_t hashes[FrameBatchHasher::lanes];
        const int count = hasher.take(hashes);
        got.insert(got.end(), hashes, hashes + count);
    };
    const auto add = [&] {
        expected.push_back(frame_hash(video.data(), dac.data()));
        // add() returns true once the batch is full, and it is emptied at once. The callers then
        // alter video and dac in place, so the hasher must have what it needs from them before
        // add() returns.
        if (hasher.add(video.data(), dac.data())) take();
    };
    add();  // the first frame: every row
    add();  // nothing changed
    dac[0] ^= 1;
    add();  // only the DAC
    take();  // a batch of three
    // The batch was just emptied, so this frame opens the next one. Only row 199 differs in it,
    // while later frames of the batch may change rows far above.
    video[63999] ^= 1;
    add();  // the last row alone
    for (int round = 0; round < 400; ++round) {
        switch (random() % 5) {
        case 0: break;  // nothing
        case 1: video[random() % video.size()] = static_cast<std::uint8_t>(random()); break;
        case 2: for (auto& b : video) b = static_cast<std::uint8_t>(random()); break;
        case 3: dac[random() % dac.size()] = static_cast<std::uint8_t>(random() & 63); break;
        // The exclusive or always changes the pixel, where a random value may happen to equal the
        // old one.
        case 4: video[random() % 320] ^= 0x40; break;  // the first row
        }
        add();
        // This may follow an add that has just emptied a full batch, so takes of nothing are tried
        // too.
        if (random() % 7 == 0) take();
    }
    take();
    // Stops here if a hash is missing or extra, since the loop indexes both lists by the same
    // count.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "frame " << i;
}

TEST(KeyRelay, ABreakCodeWaitsForATickSinceItsMakeCode) {
    pc::Pc machine;
    KeyRelay keys(machine);
    // Runs the machine just to its next timer interrupt, the tick that the relay waits for.
    const auto tick = [&machine] { machine.run_until(machine.next_irq0_time()); };
    const auto port = [&machine] { return machine.keyboard().data(); };

    keys.press(0x1E);  // A, tapped faster than a tick
    EXPECT_EQ(port(), 0x1E);
    keys.release(0x1E);
    // No tick has passed since the press, so nothing is due and the port still holds the make
    // code. A break code is the make code with bit 7 set: 0x1E becomes 0x9E.
    keys.release_due();
    EXPECT_EQ(port(), 0x1E) << "the break code waits for the tick";
    tick();
    keys.release_due();
    EXPECT_EQ(port(), 0x9E);

    keys.press(0x1F);  // S let go and pressed again within the tick: it stays down
    keys.release(0x1F);
    // The second press has to cancel the waiting break code; otherwise release_due() after the
    // tick would leave 0x9F in the port.
    keys.press(0x1F);
    tick();
    keys.release_due();
    EXPECT_EQ(port(), 0x1F);

    keys.press(0x20);  // D held over a tick: its break code goes at once
    tick();
    // The tick since the press has already passed, so release() sends the code itself and no
    // release_due() is needed.
    keys.release(0x20);
    EXPECT_EQ(port(), 0xA0);

    keys.press(0x21);  // F, let go just before a seek
    keys.release(0x21);
    // Sends the waiting break code without a tick. S is still down from the step above, so F's
    // code must be the last to reach the port, whatever is done about S.
    keys.release_all();
    EXPECT_EQ(port(), 0xA1);
}

}  // namespace
}  // namespace gloamwick::host
