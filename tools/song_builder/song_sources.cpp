// Parsers for the song's text sources. Every value is checked against what the module
// format and our player accept, and any fault names the file and line.
#include "tools/song_builder/song_sources.h"

#include "tools/song_builder/notes.h"
#include "tools/song_builder/song_text.h"

namespace gloamwick::song {

namespace {

// Turns three kinds of line-based text (settings, instrument recipes, patterns) into structs. Each
// value is checked as it is read, and rules that span several lines are checked after the last
// one, because settings and recipe lines may come in any order. The parse functions work on text
// in memory and use the path only for messages; the read functions load the file and pass it on.
// In a keyed line word 0 is the key and values count from 1. Checks have no else branch: the code
// after them relies on fail_at not returning. The final function checks synthesized samples
// against their recipe instead of parsing.
int integer_in(const std::string& path, const SourceLine& line, std::size_t word, int low, int high) {
    if (word >= line.words.size()) fail_at(path, line.number, "a value is missing");
    const std::int64_t value = parse_integer(path, line.number, line.words[word]);
    // The range is tested in 64 bits, before the narrowing to int, so an oversized number is
    // refused and cannot wrap into range.
    if (value < low || value > high) {
        fail_at(path, line.number, line.words[word] + " is outside " + std::to_string(low) + "-" +
                                       std::to_string(high));
    }
    return static_cast<int>(value);
}

// Reads a decimal value as a whole number of thousandths, with both limits in the same unit. One
// routine therefore serves levels (4.0 is 4000), frequencies written in hertz and kept in
// millihertz, and times written in milliseconds and kept in microseconds.
std::int64_t milli_in(const std::string& path, const SourceLine& line, std::size_t word,
                      std::int64_t low, std::int64_t high) {
    if (word >= line.words.size()) fail_at(path, line.number, "a value is missing");
    const std::int64_t value = parse_milli(path, line.number, line.words[word]);
    if (value < low || value > high) fail_at(path, line.number, line.words[word] + " is out of range");
    return value;
}

// The limits count the key as a word, while the message counts only the values: limits 5 and 8 are
// reported as "takes 4 to 7 values".
void expect_words(const std::string& path, const SourceLine& line, std::size_t low, std::size_t high) {
    if (line.words.size() < low || line.words.size() > high) {
        fail_at(path, line.number, "\"" + line.words[0] + "\" takes " + std::to_string(low - 1) +
                                       (high > low ? " to " + std::to_string(high - 1) : "") + " values");
    }
}

constexpr std::int64_t max_level = 4000;          // 4.0
constexpr std::int64_t max_time = 60000000;       // 60 s in microseconds
constexpr std::int64_t max_frequency = 20000000;  // 20 kHz in millihertz
constexpr std::size_t max_orders = 256;

// A harmonics line counts once for each harmonic, every other sound line once. Two partials, one
// series of 8 and one noise make 11 voices.
std::int64_t voice_count(const InstrumentRecipe& recipe) {
    std::int64_t voices = static_cast<std::int64_t>(recipe.partials.size() + recipe.sweeps.size() + recipe.noises.size());
    for (const HarmonicsRecipe& series : recipe.harmonics) voices += series.count;
    return voices;
}

}  // namespace

// A repeated single-value setting replaces the earlier one, while repeated "channels" and "orders"
// lines add to their lists. Only the order list, sample_base, the pattern count and enough
// channels are demanded; other settings left out keep the values SongSettings starts with.
SongSettings parse_song_settings(const std::string& text, const std::string& path) {
    SongSettings settings;
    bool have_orders = false, have_base = false;
    int orders_line = 0;
    tools::SourceLines lines(text);
    for (SourceLine line; next_source_line(lines, line);) {
        const std::string& key = line.words[0];
        if (key == "title") {
            // Taken from the raw text and not from the split words, so that spacing inside the
            // title survives; only blanks around it are trimmed. A bare "title" gives an empty
            // title.
            const std::size_t start = line.text.find("title") + 5;
            const std::size_t first = line.text.find_first_not_of(" \t", start);
            const std::size_t last = line.text.find_last_not_of(" \t\r");
            settings.title = first == std::string::npos ? "" : line.text.substr(first, last - first + 1);
            // The field in the module is 28 bytes long, so 27 characters leave room for a closing
            // zero.
            if (settings.title.size() > 27) fail_at(path, line.number, "the title holds at most 27 characters");
        } else if (key == "speed") {
            expect_words(path, line, 2, 2);
            settings.initial_speed = integer_in(path, line, 1, 1, 255);
        } else if (key == "tempo") {
            expect_words(path, line, 2, 2);
            settings.initial_tempo = integer_in(path, line, 1, 32, 255);
        } else if (key == "global_volume") {
            expect_words(path, line, 2, 2);
            settings.global_volume = integer_in(path, line, 1, 0, 64);
        } else if (key == "master_volume") {
            expect_words(path, line, 2, 2);
            settings.master_volume = integer_in(path, line, 1, 0, 255);
        } else if (key == "tracker_version") {
            expect_words(path, line, 2, 2);
            settings.tracker_version = integer_in(path, line, 1, 0, 0xFFFF);
        } else if (key == "ultra_click") {
            expect_words(path, line, 2, 2);
            settings.ultra_click = integer_in(path, line, 1, 0, 255);
        } else if (key == "patterns") {
            expect_words(path, line, 2, 2);
            settings.pattern_count = integer_in(path, line, 1, 1, 100);
        } else if (key == "sample_base") {
            expect_words(path, line, 2, 2);
            settings.sample_base = static_cast<std::uint32_t>(integer_in(path, line, 1, 0x60, 0xBFFF));
            // write_module pads up to this position and then rounds up to a paragraph; an
            // unaligned base would put the first sample later than the setting says.
            if (settings.sample_base % 16 != 0) fail_at(path, line.number, "sample_base must be a multiple of 16");
            // Kept for the fault raised when the packed patterns turn out to reach past the base,
            // long after this line has been parsed.
            settings.sample_base_line = line.number;
            have_base = true;
        } else if (key == "channels") {
            int left = 0, right = 0;
            for (std::size_t i = 1; i < line.words.size(); ++i) {
                const std::string& side = line.words[i];
                if (side != "L" && side != "R") fail_at(path, line.number, "a channel side is L or R");
                // The conditional yields the variable itself, so the increment lands on the
                // counter for that side. The order of the words is the channel numbering.
                ++(side == "L" ? left : right);
                settings.channel_sides.push_back(side[0]);
            }
            // The module numbers left channels 0-7 and right ones 8-15, so a ninth on one side
            // would run into the other side's numbers or past the end.
            if (left > 8 || right > 8) fail_at(path, line.number, "at most eight channels on each side");
        } else if (key == "orders") {
            for (std::size_t i = 1; i < line.words.size(); ++i) {
                if (line.words[i] == "end") {
                    // The end marker shares the list with pattern numbers. Numbers stop at 99, so
                    // 0xFF can only come from the word "end".
                    settings.orders.push_back(0xFF);
                } else {
                    settings.orders.push_back(static_cast<std::uint8_t>(integer_in(path, line, i, 0, 99)));
                }
                if (settings.orders.size() > max_orders) fail_at(path, line.number, "a song holds at most 256 orders");
            }
            have_orders = true;
            orders_line = line.number;
        } else {
            fail_at(path, line.number, "unknown setting \"" + key + "\"");
        }
    }
    const int last = tools::last_line_number(text);
    // The flag alone is not enough: a line with the bare word "orders" sets it and adds nothing.
    if (!have_orders || settings.orders.empty()) fail_at(path, last, "no order list");
    if (!have_base) fail_at(path, last, "no sample_base");
    // A stated count is at least 1, so zero here means the setting never appeared.
    if (settings.pattern_count == 0) fail_at(path, last, "no pattern count");
    // An even count also keeps the 16-bit pointer tables that follow the order list on even
    // offsets.
    if (settings.orders.size() % 2 != 0) fail_at(path, orders_line, "the order count must be even");
    // Enabling more channels than the score has columns is accepted.
    if (settings.channel_sides.size() < static_cast<std::size_t>(score_channels)) {
        fail_at(path, last, "the score uses " + std::to_string(score_channels) + " channels, fewer are enabled");
    }
    bool ended = false;
    // Checked only now because "patterns" may stand below "orders" in the file. Pattern numbers
    // start at 0, so a count of 10 allows orders 0 to 9. The end marker may stand anywhere but
    // first, and entries after it are still checked.
    for (const std::uint8_t order : settings.orders) {
        if (order == 0xFF) ended = true;
        if (order != 0xFF && order >= settings.pattern_count) {
            fail_at(path, orders_line, "order names pattern " + std::to_string(order) + ", beyond the pattern count");
        }
    }
    if (!ended) fail_at(path, orders_line, "the order list has no end marker");
    if (settings.orders[0] == 0xFF) fail_at(path, orders_line, "the first order must name a pattern");
    return settings;
}

// An "instrument" line opens a new recipe, and the lines below it fill that recipe until the next
// one opens. Single values are replaced when repeated; partials, harmonics, sweeps and noises
// accumulate.
std::vector<InstrumentRecipe> parse_instrument_recipes(const std::string& text, const std::string& path) {
    std::vector<InstrumentRecipe> recipes;
    tools::SourceLines lines(text);
    for (SourceLine line; next_source_line(lines, line);) {
        const std::string& key = line.words[0];
        if (key == "instrument") {
            expect_words(path, line, 2, 2);
            const int number = integer_in(path, line, 1, 1, 99);
            // Numbers follow list positions without gaps or repeats, so instrument n in the score
            // is the nth recipe and the nth sample in the module.
            if (number != static_cast<int>(recipes.size()) + 1) {
                fail_at(path, line.number, "instruments are numbered 1, 2, 3 ... in order");
            }
            recipes.push_back(InstrumentRecipe{});
            recipes.back().number = number;
            recipes.back().line = line.number;
            continue;
        }
        if (recipes.empty()) fail_at(path, line.number, "\"" + key + "\" before the first instrument");
        // Fetched again for each line, because adding a recipe may move the whole vector and leave
        // an older reference dangling.
        InstrumentRecipe& recipe = recipes.back();
        if (key == "name") {
            if (line.words.size() < 2) fail_at(path, line.number, "\"name\" needs a name after it");
            // The word count above guarantees text after the key, so this search finds a first
            // character. Spaces inside the name are kept.
            const std::size_t first = line.text.find_first_not_of(" \t", line.text.find("name") + 4);
            const std::size_t last = line.text.find_last_not_of(" \t\r");
            recipe.name = line.text.substr(first, last - first + 1);
        } else if (key == "length") {
            expect_words(path, line, 2, 2);
            recipe.length = integer_in(path, line, 1, 16, 65535);
        } else if (key == "volume") {
            expect_words(path, line, 2, 2);
            recipe.volume = integer_in(path, line, 1, 0, 64);
        } else if (key == "reference") {
            expect_words(path, line, 2, 2);
            const auto note = parse_note(line.words[1]);
            if (!note) fail_at(path, line.number, "\"" + line.words[1] + "\" is not a note from C-2 to B-7");
            recipe.reference_note = *note;
        } else if (key == "pitch") {
            expect_words(path, line, 2, 2);
            // The lower limit is 1 Hz, which leaves zero free to mean that no pitch was given; the
            // check after the loop uses this.
            recipe.pitch_millihertz = milli_in(path, line, 1, 1000, max_frequency);
        } else if (key == "attack") {
            expect_words(path, line, 2, 2);
            recipe.attack_microseconds = milli_in(path, line, 1, 0, max_time);
        } else if (key == "release") {
            expect_words(path, line, 2, 2);
            recipe.release_microseconds = milli_in(path, line, 1, 0, max_time);
        } else if (key == "seed") {
            expect_words(path, line, 2, 2);
            recipe.seed = static_cast<std::uint32_t>(integer_in(path, line, 1, 1, 0x7FFFFFFF));
        } else if (key == "partial") {
            expect_words(path, line, 4, 4);
            // Values in a braced list are evaluated from left to right, so when several are wrong
            // the leftmost is reported.
            recipe.partials.push_back({milli_in(path, line, 1, 1, 64000), milli_in(path, line, 2, -max_level, max_level),
                                       milli_in(path, line, 3, 0, max_time)});
        } else if (key == "harmonics") {
            expect_words(path, line, 5, 8);
            HarmonicsRecipe series;
            series.count = integer_in(path, line, 1, 1, 64);
            series.level_milli = milli_in(path, line, 2, -max_level, max_level);
            series.half_life_microseconds = milli_in(path, line, 3, 0, max_time);
            series.brightness_half_life_microseconds = milli_in(path, line, 4, 0, max_time);
            // Four values are required, and up to three more words hold the options in either
            // order. In "harmonics 8 0.5 400 200 odd ratio 2" word 5 sets odd_only, word 6 is
            // "ratio", and its value in word 7 becomes 2000.
            for (std::size_t i = 5; i < line.words.size(); ++i) {
                if (line.words[i] == "odd") {
                    series.odd_only = true;
                } else if (line.words[i] == "ratio" && i + 1 < line.words.size()) {
                    // The increment steps onto the ratio's value, and the loop's own increment
                    // then moves past it. A "ratio" with nothing after it fails the condition
                    // above and ends in the options fault.
                    series.ratio_milli = milli_in(path, line, ++i, 1, 64000);
                } else {
                    fail_at(path, line.number, "harmonics options are \"odd\" and \"ratio R\"");
                }
            }
            recipe.harmonics.push_back(series);
        } else if (key == "sweep") {
            expect_words(path, line, 6, 6);
            // The third value, a time, must be at least 0.001; zero is accepted for the final one.
            recipe.sweeps.push_back({milli_in(path, line, 1, 0, max_frequency), milli_in(path, line, 2, 0, max_frequency),
                                     milli_in(path, line, 3, 1, max_time), milli_in(path, line, 4, -max_level, max_level),
                                     milli_in(path, line, 5, 0, max_time)});
        } else if (key == "noise") {
            expect_words(path, line, 5, 5);
            recipe.noises.push_back({milli_in(path, line, 1, -max_level, max_level), milli_in(path, line, 2, 0, max_time),
                                     milli_in(path, line, 3, 0, max_frequency), milli_in(path, line, 4, 0, max_frequency)});
        } else {
            fail_at(path, line.number, "unknown recipe line \"" + key + "\"");
        }
        // Tested after every recipe line, so the fault names the very line that took the
        // instrument over the limit and not its heading.
        if (const std::int64_t voices = voice_count(recipe); voices > max_voices_per_instrument) {
            fail_at(path, line.number, "instrument " + std::to_string(recipe.number) + " has " + std::to_string(voices) +
                                           " voices, at most " + std::to_string(max_voices_per_instrument));
        }
    }
    // Work is voices times samples, summed over the instruments: 11 voices for 8000 samples add
    // 88000. The total is tested after each one, so the message names the instrument that crossed
    // the limit.
    std::int64_t work = 0;
    for (const InstrumentRecipe& recipe : recipes) {
        const std::string which = "instrument " + std::to_string(recipe.number);
        // A stated length is at least 16, so zero means the line is absent. This has to wait until
        // all lines are read, since "length" may come last in a recipe.
        if (recipe.length == 0) fail_at(path, recipe.line, which + " has no length");
        if (recipe.partials.empty() && recipe.harmonics.empty() && recipe.sweeps.empty() && recipe.noises.empty()) {
            fail_at(path, recipe.line, which + " makes no sound");
        }
        // Partials and harmonics are placed relative to the instrument's pitch. Sweeps and noises
        // give frequencies of their own, so an instrument made only of those may leave the pitch
        // out.
        if (!recipe.partials.empty() || !recipe.harmonics.empty()) {
            if (recipe.pitch_millihertz == 0) fail_at(path, recipe.line, which + " has tones but no pitch");
        }
        work += voice_count(recipe) * recipe.length;
        if (work > max_synthesis_work) {
            fail_at(path, recipe.line, "the instruments up to " + which + " take too long to synthesize: fewer voices or shorter samples");
        }
    }
    return recipes;
}

// A row: "NN | cell | cell | ... |" with 13 cells, each "NOT II VV":
// note (C-4, A#6 or ---), instrument (01-99 or ..), volume (00-64 or ..).
Pattern parse_pattern(const std::string& text, const std::string& path, int instrument_count) {
    Pattern pattern;
    int expected_row = 0;
    tools::SourceLines lines(text);
    for (SourceLine line; next_source_line(lines, line);) {
        // Tested before anything is stored, because expected_row also indexes pattern.rows and
        // must stay below its size.
        if (expected_row == rows_per_pattern) fail_at(path, line.number, "more than 64 rows");
        std::vector<std::string> fields;
        std::size_t from = 0;
        // Splits at every bar and keeps empty fields, so a blank cell stays in its column and is
        // reported there instead of shifting later channels left. Field 0 is the row number, and
        // channel c is field c + 1.
        for (;;) {
            const std::size_t bar = line.text.find('|', from);
            fields.push_back(line.text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        // A trailing '|' leaves an empty last field.
        if (fields.size() > 1 && fields.back().find_first_not_of(" \t\r") == std::string::npos) fields.pop_back();
        const std::int64_t row = parse_integer(path, line.number, line.words[0]);
        // Rows must be numbered from 0 without gaps, which catches a row that was dropped, doubled
        // or moved.
        if (row != expected_row) fail_at(path, line.number, "expected row " + std::to_string(expected_row));
        if (fields.size() != score_channels + 1) {
            fail_at(path, line.number, "a row holds " + std::to_string(score_channels) + " channel cells");
        }
        for (int channel = 0; channel < score_channels; ++channel) {
            std::vector<std::string> parts;
            std::string cell = fields[channel + 1];
            // Cuts the cell at runs of blanks: each pass finds the start and end of one word and
            // continues from that end. Trailing blanks leave no further start and stop the loop.
            for (std::size_t i = 0; i < cell.size();) {
                const std::size_t start = cell.find_first_not_of(" \t\r", i);
                if (start == std::string::npos) break;
                const std::size_t end = cell.find_first_of(" \t\r", start);
                parts.push_back(cell.substr(start, end == std::string::npos ? std::string::npos : end - start));
                i = end == std::string::npos ? cell.size() : end;
            }
            const std::string where = "channel " + std::to_string(channel) + ": ";
            if (parts.size() != 3) fail_at(path, line.number, where + "a cell is note, instrument, volume");
            ChannelEntry entry;
            entry.channel = static_cast<std::uint8_t>(channel);
            // Note and instrument must come together because pack_pattern announces both with a
            // single flag. A volume may stand alone, as in "--- .. 32".
            if (parts[0] != "---") {
                const auto note = parse_note(parts[0]);
                if (!note) fail_at(path, line.number, where + "\"" + parts[0] + "\" is not a note from C-2 to B-7");
                if (parts[1] == "..") fail_at(path, line.number, where + "a note needs an instrument");
                const std::int64_t instrument = parse_integer(path, line.number, parts[1]);
                // The range is tested before the cast to a byte; the recipe parser stops at 99
                // instruments, so an accepted number fits.
                if (instrument < 1 || instrument > instrument_count) {
                    fail_at(path, line.number, where + "no instrument " + parts[1]);
                }
                entry.has_note = true;
                entry.note = *note;
                entry.instrument = static_cast<std::uint8_t>(instrument);
            } else if (parts[1] != "..") {
                fail_at(path, line.number, where + "an instrument needs a note");
            }
            if (parts[2] != "..") {
                const std::int64_t volume = parse_integer(path, line.number, parts[2]);
                if (volume > 64) fail_at(path, line.number, where + "volumes run from 0 to 64");
                entry.has_volume = true;
                entry.volume = static_cast<std::uint8_t>(volume);
            }
            // Empty cells are left out. On channel 0 such an entry would pack to a zero byte,
            // which marks the end of a row. The entries that remain are in ascending channel
            // order.
            if (entry.has_note || entry.has_volume) pattern.rows[expected_row].push_back(entry);
        }
        ++expected_row;
    }
    // Only too few rows can arrive here, as an extra one is refused inside the loop. The last line
    // is named because that is where the text ran out.
    if (expected_row != rows_per_pattern) fail_at(path, tools::last_line_number(text), "a pattern has 64 rows");
    return pattern;
}

SongSettings read_song_settings(const std::string& path) { return parse_song_settings(tools::read_source_file(path), path); }

std::vector<InstrumentRecipe> read_instrument_recipes(const std::string& path) {
    return parse_instrument_recipes(tools::read_source_file(path), path);
}

Pattern read_pattern(const std::string& path, int instrument_count) {
    return parse_pattern(tools::read_source_file(path), path, instrument_count);
}

// The samples must not be empty, since the first and last bytes are read directly. Faults point to
// the recipe's heading in the instruments file.
void check_sample(const InstrumentRecipe& recipe, const std::vector<std::uint8_t>& bytes, const std::string& path) {
    const SampleFacts facts = measure_sample(bytes);
    const std::string which = "instrument " + std::to_string(recipe.number);
    // 128 is the middle of the unsigned range, hence silence; starting or stopping at another
    // level would be heard as a click.
    if (bytes.front() != 128 || bytes.back() != 128) fail_at(path, recipe.line, which + " does not start and end in silence");
    if (facts.peak > 127) fail_at(path, recipe.line, which + " clips");
    // The mean must stay within a quarter of one step.
    if (facts.sum * 4 > static_cast<std::int64_t>(bytes.size()) ||
        -facts.sum * 4 > static_cast<std::int64_t>(bytes.size())) {
        fail_at(path, recipe.line, which + " has a DC offset of " + std::to_string(facts.sum) + "/" +
                                       std::to_string(bytes.size()));
    }
}

}  // namespace gloamwick::song
