// The study views, drawn from a StudyView into RGBA: the tracker, the anatomy and the
// voices, and the study frame that puts them beside the picture.
#include "host/core/study_views.h"

#include <algorithm>
#include <cstdio>

#include "host/core/frame_image.h"
#include "host/core/scene_captions.h"

namespace gloamwick::host {
namespace {

// Turns a StudyView, a snapshot of the run at a frame's boundary, into text, bars, swatches and
// plots in an RGBA image, changing nothing it reads. draw_study_frame scales and colours the
// demo's picture, then pastes beside it the panel that draw_study_panel stacks from the open
// views. Each view paints its own background first and draws relative to the corner it is given.
// The panel's height is computed apart from its drawing, so the order, heights and gaps in both
// places must agree. The tracker decodes the module's packed patterns afresh on each draw, and the
// scopes read their levels back from the recorder.
constexpr Rgba background{14, 14, 22};
constexpr Rgba cell_background{26, 26, 40};
constexpr Rgba ink{255, 226, 160};     // the overlay's warm white
constexpr Rgba dim{128, 122, 108};
constexpr Rgba label{130, 196, 255};
constexpr Rgba heard_bar{96, 64, 20};
constexpr Rgba scope_axis{58, 58, 80};
constexpr Rgba scope_trace{120, 255, 150};
constexpr int line_pitch = 10;

// The values go through C varargs, so each must match its specifier exactly; that is why callers
// widen bytes with unsigned{...}. Text beyond 159 characters is cut, still terminated, rather than
// overrunning the buffer.
std::string format(const char* pattern, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

}  // namespace

// Takes a comma-separated list in any order, such as "voices,tracker". An unknown, repeated or
// empty name rejects the whole list, so "", "tracker," and "tracker,tracker" each give nullopt
// rather than a partial set.
std::optional<StudySet> parse_study_set(std::string_view names) {
    StudySet set;
    while (true) {
        const std::size_t comma = names.find(',');
        // With no comma left, the count is npos and substr takes all that remains, which makes
        // this the last name.
        const std::string_view name = names.substr(0, comma);
        bool* slot = name == "tracker" ? &set.tracker : name == "anatomy" ? &set.anatomy : name == "voices" ? &set.voices : nullptr;
        // A slot already true means the name came earlier in the list.
        if (!slot || *slot) return std::nullopt;
        *slot = true;
        if (comma == std::string_view::npos) return set;
        // Drops the name and its comma. After a trailing comma the rest is empty, so the next turn
        // finds no slot and fails.
        names.remove_prefix(comma + 1);
    }
}

// ---- The song --------------------------------------------------------------------------

PatternRows decode_pattern(const MusicState& music, std::uint8_t pattern) {
    // Cells start out empty because the packed data stores only the channels that have something
    // in a row; the others must read as having no note, volume or command.
    PatternRows rows{};
    // Patterns are packed with varying length, so a row can't be reached by arithmetic: the walk
    // has to start at the pattern's first byte and pass every entry before it.
    std::uint32_t at = pattern_rows_offset(music, pattern);
    // Stops after the last row, or at the module's end if the data runs out first; the rows not
    // reached then stay empty.
    for (int row = 0; row < rows_per_pattern && at < music.module_size;) {
        const std::uint8_t lead = module_byte(music, at++);
        // A zero byte ends the row and carries no entry. Two in a row therefore give an empty row.
        if (lead == 0) {
            ++row;
            continue;
        }
        // The lead byte holds the channel in its low bits and flags for the fields that follow.
        // The cell isn't reset here, so a second entry for the same channel in one row adds to the
        // first or overwrites its fields.
        TrackerCell& cell = rows[std::size_t(row)][lead & entry_channel_bits];
        // The fields come in a fixed order: note and instrument, volume, command and info. Each
        // read moves `at`, so these blocks can't be reordered without misreading the rest of the
        // pattern.
        if (lead & entry_has_note) {
            cell.has_note = true;
            cell.note = module_byte(music, at++);
            cell.instrument = module_byte(music, at++);
        }
        if (lead & entry_has_volume) {
            cell.has_volume = true;
            cell.volume = module_byte(music, at++);
        }
        if (lead & entry_has_command) {
            cell.has_command = true;
            cell.command = module_byte(music, at++);
            cell.info = module_byte(music, at++);
        }
    }
    return rows;
}

// The channel count is the highest channel used in any stored pattern plus one, whether or not the
// order list plays that pattern. If only channels 0 and 9 have entries the result is 10; with no
// entries it is 0, which the tracker raises to 1.
int song_channels(const MusicState& music) {
    int channels = 0;
    for (std::uint16_t p = 0; p < music.pattern_count && p < max_patterns; ++p) {
        std::uint32_t at = pattern_rows_offset(music, static_cast<std::uint8_t>(p));
        for (int row = 0; row < rows_per_pattern && at < music.module_size;) {
            const std::uint8_t lead = module_byte(music, at++);
            if (lead == 0) {
                ++row;
                continue;
            }
            channels = std::max(channels, (lead & entry_channel_bits) + 1);
            // Skips the fields by the same sizes decode_pattern reads: an entry with a note and a
            // command but no volume is 4 bytes after its lead. A change to the entry format must
            // be made in both.
            at += (lead & entry_has_note ? 2 : 0) + (lead & entry_has_volume ? 1 : 0) + (lead & entry_has_command ? 2 : 0);
        }
    }
    return channels;
}

// The fields and their spaces take 3+1+2+1+2+1+3 = 13 characters, one less than the tracker's
// column of 14 glyphs, so neighbouring channels stay apart.
std::string cell_text(const TrackerCell& cell) {
    static constexpr const char* names[16] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-",
                                              "G#", "A-", "A#", "B-", "?-", "?-", "?-", "?-"};
    std::string note = "...", instrument = "..", volume = "..", command = "...";
    if (cell.has_note) {
        // The note byte has the semitone in its low four bits and the octave in its high four:
        // 0x49 gives names[9] and 4, "A-4". The two special values are tested first, since they
        // would otherwise be split the same way.
        if (cell.note == note_off) note = "^^^";
        else if (cell.note != no_note) note = format("%s%d", names[cell.note & 0x0F], cell.note >> 4);
        // Instrument 0 means none was given and keeps its dots. The remainder holds the number to
        // two digits so that the columns stay aligned.
        if (cell.instrument != 0) instrument = format("%02u", unsigned{cell.instrument} % 100);
    }
    if (cell.has_volume) volume = format("%02u", unsigned{cell.volume} % 100);
    // Commands 1 to 26 are shown as letters A to Z with the info byte in hex, so command 3 with
    // info 0x0A reads "C0A". Command 0 is shown as no command.
    if (cell.has_command && cell.command != 0)
        command = format("%c%02X", cell.command <= 26 ? char('A' + cell.command - 1) : '?', unsigned{cell.info});
    return note + " " + instrument + " " + volume + " " + command;
}

// ---- The tracker ------------------------------------------------------------------------

// The pattern heard in two banks of channels, four rows above and below the row heard,
// that row on a bar; the order list around its entry; speed and tempo. The song's tempo
// is the module's, 125, which the clock keeps as 50 ticks a second.
void draw_tracker_view(const StudyView& view, RgbaImage& image, int x, int y) {
    // Painting the background before the early returns lets them leave a finished panel with just
    // a message, and nothing of the last draw beneath it.
    image.fill(x, y, study_panel_width, tracker_view_height, background);
    image.text(x + 8, y + 4, "TRACKER", label);
    const MusicState* music = view.music;
    if (!music || !view.card) {
        image.text(x + 80, y + 4, "no sound card: the song does not play", ink);
        return;
    }
    if (!view.song_heard) {
        image.text(x + 80, y + 4, "no row heard yet", ink);
        return;
    }
    const SongStep& heard = view.heard;
    image.text(x + 80, y + 4,
               format("order %u of %u  pattern %u  row %u  speed %u  tempo 125 (50 ticks a second)", unsigned{heard.order},
                      unsigned{music->order_count}, unsigned{heard.pattern}, unsigned{heard.row}, unsigned{heard.speed}),
               ink);

    // The order list: 32 entries around the one heard.
    constexpr int shown = 32;
    const int count = music->order_count;
    // Puts up to 12 entries before the one heard, held within the list. With 60 orders, order 20
    // starts at 8, while order 50 would start at 38 and is held to 28 so that the row stays full.
    // The inner max keeps the upper limit from going below 0 for a list shorter than 32.
    const int first = std::clamp(int(heard.order) - 12, 0, std::max(0, count - shown));
    image.text(x + 8, y + 17, "orders", label);
    for (int i = first; i < std::min(count, first + shown); ++i) {
        const int cell_x = x + 64 + (i - first) * 23;
        // The bar goes down before the number, which it would otherwise cover.
        if (i == heard.order) image.fill(cell_x - 2, y + 15, 20, 12, heard_bar);
        const std::uint8_t entry = module_byte(*music, module_order_list_offset + std::uint32_t(i));
        image.text(cell_x, y + 17, entry == order_end ? "--" : entry == order_skip ? "++" : format("%02u", unsigned{entry} % 100),
                   i == heard.order ? ink : dim);
    }

    const PatternRows rows = decode_pattern(*music, heard.pattern);
    const int channels = std::max(1, song_channels(*music));
    // Rounds up, so an odd channel goes to the first bank: 9 channels split into 5 and 4. With a
    // single channel the second bank shows only its row numbers.
    const int per_bank = (channels + 1) / 2;
    constexpr int cell_width = 14 * glyph_size;
    for (int bank = 0; bank < 2; ++bank) {
        // A bank needs 14 pixels for its heading and 9 lines of 10, 104 in all, so a pitch of 112
        // leaves 8 between the banks.
        const int top = y + 34 + bank * 112;
        const int first_channel = bank * per_bank, end_channel = std::min(channels, first_channel + per_bank);
        image.text(x + 8, top, "row", label);
        for (int c = first_channel; c < end_channel; ++c)
            image.text(x + 40 + (c - first_channel) * cell_width, top, format("channel %d", c), label);
        for (int k = -4; k <= 4; ++k) {
            const int row = heard.row + k;
            const int line_y = top + 14 + (k + 4) * line_pitch;
            // Rows before the pattern's start or past its end leave their line blank instead of
            // shifting the others, so the row heard stays at the same height.
            if (row < 0 || row >= rows_per_pattern) continue;
            if (k == 0) image.fill(x + 4, line_y - 1, study_panel_width - 8, line_pitch, heard_bar);
            const Rgba colour = k == 0 ? ink : dim;
            image.text(x + 8, line_y, format("%02d", row), k == 0 ? ink : label);
            for (int c = first_channel; c < end_channel; ++c)
                image.text(x + 40 + (c - first_channel) * cell_width, line_y,
                           cell_text(rows[std::size_t(row)][std::size_t(c)]), colour);
        }
    }
}

// ---- The anatomy ------------------------------------------------------------------------

namespace {

// Expects rows packed without padding, since `width` is both the pane's width and the step from
// one row to the next, and a DAC of 256 entries of three components.
void draw_indexed(RgbaImage& image, int x, int y, const std::uint8_t* pixels, int width, int height,
                  const std::uint8_t* dac) {
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* entry = dac + 3 * pixels[row * width + column];
            image.set(x + column, y + row,
                      {expand_dac_component(entry[0]), expand_dac_component(entry[1]), expand_dac_component(entry[2])});
        }
}

}  // namespace

// The colour buffer through the DAC and the depth buffer as a grey ramp, each as the
// frame's 3D passes left them (or as they stand where the frame drew none); the flame's
// buffer; the DAC's 256 entries; the script's line and the renderer's counts.
void draw_anatomy_view(const StudyView& view, RgbaImage& image, int x, int y) {
    image.fill(x, y, study_panel_width, anatomy_view_height, background);
    image.text(x + 8, y + 4, "ANATOMY", label);
    // The frame is null until one has been kept; the view is then only its title.
    if (!view.shown) return;
    const StudyFrame& shown = *view.shown;
    const std::uint8_t* dac = shown.dac.data();
    image.text(x + 80, y + 4, format("frame %llu  ticks %u", static_cast<unsigned long long>(shown.frame), unsigned{shown.ticks}), ink);
    const bool drawn = shown.passes > 0;

    const PaneRect colour = anatomy_colour_pane, depth = anatomy_depth_pane;
    image.text(x + colour.x, y + 18, drawn ? "colour buffer after the 3D" : "colour buffer", label);
    draw_indexed(image, x + colour.x, y + colour.y, shown.colour.data(), colour.width, colour.height, dac);
    image.text(x + depth.x, y + 18, "depth buffer, bytes as grey", label);
    for (int row = 0; row < depth.height; ++row)
        for (int column = 0; column < depth.width; ++column) {
            const std::uint8_t value = shown.depth[std::size_t(row * depth.width + column)];
            image.set(x + depth.x + column, y + depth.y + row, {value, value, value});
        }

    // The flame's rows 1 to 63 of 128 bytes as its window shows them: row 1, the source,
    // at the foot, each byte in the overlay colours (byte | 64).
    const int flame_x = x + 672;
    image.text(flame_x, y + 18, "flame buffer", label);
    if (view.flame_scene) {
        // Row 1 lands at y + 92 and row 63 at y + 30. Row 0 is left out.
        for (int row = 1; row < 64; ++row)
            for (int column = 0; column < int(flame_row_bytes); ++column) {
                const std::uint8_t value = shown.flame[std::size_t(row) * flame_row_bytes + std::size_t(column)];
                const std::uint8_t* entry = dac + 3 * (value | overlay_colours);
                image.set(flame_x + column, y + 30 + 63 - row,
                          {expand_dac_component(entry[0]), expand_dac_component(entry[1]), expand_dac_component(entry[2])});
            }
    } else {
        image.frame(flame_x, y + 30, 128, 64, scope_axis);
        image.text(flame_x + 8, y + 58, "not this scene", dim);
    }
    image.text(flame_x, y + 104, "3D passes", label);
    if (drawn) {
        image.text(flame_x, y + 118, format("passes    %d", shown.passes), ink);
        image.text(flame_x, y + 128, format("triangles %u", shown.triangles), ink);
        image.text(flame_x, y + 138, format("spans     %u", shown.spans), ink);
        image.text(flame_x, y + 148, format("pixels    %u", shown.pixels), ink);
    } else {
        image.text(flame_x, y + 118, "none this frame", dim);
    }

    // The DAC: 8 rows of 32 entries, each row labelled with its first entry.
    const int dac_top = y + 252;
    image.text(x + 8, dac_top - 12, "DAC entries (hex), 6-bit components shown at 8 bits", label);
    for (int entry = 0; entry < 256; ++entry) {
        // Entry 0x45 (69) falls in row 2, column 5, so its swatch is at x + 132, dac_top + 26.
        const int row = entry / 32, column = entry % 32;
        if (column == 0) image.text(x + 8, dac_top + row * 13 + 2, format("%02X", entry), label);
        const std::uint8_t* rgb = dac + 3 * entry;
        image.fill(x + 32 + column * 20, dac_top + row * 13, 18, 11,
                   {expand_dac_component(rgb[0]), expand_dac_component(rgb[1]), expand_dac_component(rgb[2])});
    }

    // The script's line.
    const int script_top = y + 362;
    image.text(x + 8, script_top, "script", label);
    image.text(x + 64, script_top, format("scene %d of %d: %s", shown.scene, scene_count, scene_caption(shown.scene)), ink);
    image.text(x + 64, script_top + line_pitch,
               format("runs while ticks is above %u, up to %u", unsigned{view.starts_after}, unsigned{view.ends_after}), ink);
    // The recorder sets the mesh back to 0 as each frame starts but leaves the pose alone, so the
    // pose may be an earlier frame's and is shown only beside a mesh number.
    if (shown.last_mesh != 0) {
        const ObjectPose& pose = shown.last_pose;
        image.text(x + 64, script_top + 2 * line_pitch,
                   format("mesh %d  at x %d y %d z %d  angles x %u y %u z %u", shown.last_mesh, pose.x, pose.y, pose.z,
                          unsigned{pose.angle_x}, unsigned{pose.angle_y}, unsigned{pose.angle_z}),
                   ink);
    } else {
        image.text(x + 64, script_top + 2 * line_pitch, "no mesh drawn this frame", dim);
    }
    image.text(x + 64, script_top + 3 * line_pitch,
               "triangles: every corner on the screen; spans: their rows; pixels: depth bytes changed", dim);
}

// ---- The voices --------------------------------------------------------------------------

std::uint32_t scope_frames(const StudyView& view) {
    // A fiftieth of a second of card frames, rounded to the nearest: 44100 Hz gives 882. Without a
    // card rate the result is 0, which leaves the scopes with only their axis.
    return view.card_rate_hz > 0 ? static_cast<std::uint32_t>(view.card_rate_hz / 50.0 + 0.5) : 0;
}

std::vector<std::int16_t> scope_levels(const StudyView& view, std::uint32_t voice) {
    std::vector<std::int16_t> levels(scope_frames(view));
    if (!view.recorder) return levels;
    const std::uint64_t window = levels.size();
    // Fills the window oldest first, ending at the frame heard. With a window of 882 and 100
    // frames back, it asks for levels 981 down to 100 frames back. The recorder answers 0 for
    // those it no longer holds or never had.
    for (std::uint64_t i = 0; i < window; ++i)
        levels[i] = view.recorder->scope_level(voice, view.scope_frames_back + window - 1 - i);
    return levels;
}

namespace {

// Which of the song's instruments a card address lies in, 1 on; 0 for none.
int instrument_at(const MusicState& music, std::uint32_t address) {
    // The first matching record wins. The second limit keeps the index within the table whatever
    // the count says.
    for (int i = 0; i < music.instrument_count && i < max_instruments; ++i) {
        const InstrumentRecord& record = music.instrument_table[std::size_t(i)];
        // The end address counts as inside the instrument. Records whose end isn't above their
        // start are passed over, so an unused one can't match.
        if (record.end > record.start && address >= record.start && address <= record.end) return i + 1;
    }
    return 0;
}

void draw_voice_cell(const StudyView& view, std::uint32_t v, RgbaImage& image, int x, int y) {
    constexpr int cell_width = 200, cell_height = 84;
    const pc::Gf1Voice& voice = view.voices[v];
    // Either stop bit is enough to count the voice as stopped.
    const bool running = (voice.voice_control & gf1::control_stop_bits) == 0;
    image.fill(x, y, cell_width, cell_height, cell_background);
    image.frame(x, y, cell_width, cell_height, running ? Rgba{90, 150, 90} : scope_axis);
    // The registers hold the address with ten fraction bits below it. Shifting them off gives
    // whole addresses, the units instrument_at compares with.
    const std::uint32_t at = voice.current >> 10, start = voice.start >> 10, end = voice.end >> 10;
    std::string state = format("v%02u ", v);
    if (!running) {
        state += "stopped";
    } else {
        // Looked up from where the voice is now, not from its start. An address in no instrument
        // gives 0 and is shown as "smp ?".
        const int instrument = view.music ? instrument_at(*view.music, at) : 0;
        state += instrument ? format("smp %d ", instrument) : std::string("smp ? ");
        state += voice.voice_control & gf1::control_16bit ? "16b" : "8b";
        state += voice.voice_control & gf1::control_backwards ? " bwd" : " fwd";
        // The bidirectional bit is reported only for a looping voice.
        if (voice.voice_control & gf1::control_loop) state += voice.voice_control & gf1::control_bidirectional ? " bidi" : " loop";
    }
    image.text(x + 4, y + 4, state, running ? ink : dim);
    image.text(x + 4, y + 14, format("%05X in %05X-%05X", at, start, end), running ? ink : dim);
    // The volume register's low four bits are dropped, so 0xABC0 is shown as ABC.
    image.text(x + 4, y + 24,
               format("vol %03X pan %2u fc %04X", unsigned{voice.volume} >> 4, unsigned{voice.pan}, unsigned{voice.frequency_control}),
               running ? ink : dim);

    // The scope: each column the lowest and highest level of its share of the frames.
    constexpr int scope_width = 192, scope_height = 44;
    const int scope_x = x + 4, scope_y = y + 36, middle = scope_y + scope_height / 2;
    image.fill(scope_x, middle, scope_width, 1, scope_axis);
    const std::vector<std::int16_t> levels = scope_levels(view, v);
    if (levels.empty()) return;
    // A level of 8192, a quarter of full scale, reaches the scope's edge, 22 pixels from the
    // middle; 4096 gives 11. Louder levels are held at the edge so they can't draw into the text
    // above or the next cell. The level is subtracted because y grows downwards.
    auto to_y = [&](int level) { return std::clamp(middle - level * (scope_height / 2) / 8192, scope_y, scope_y + scope_height - 1); };
    for (int c = 0; c < scope_width; ++c) {
        // Multiplying before dividing spreads the remainder over the columns: 882 levels give
        // column 0 levels 0 to 3 and column 1 levels 4 to 8.
        const std::size_t from = levels.size() * std::size_t(c) / scope_width;
        // Each column takes at least one level, so a window shorter than the scope is wide repeats
        // levels rather than leaving gaps.
        const std::size_t to = std::max(from + 1, levels.size() * std::size_t(c + 1) / scope_width);
        int low = levels[from], high = levels[from];
        for (std::size_t i = from; i < to && i < levels.size(); ++i) {
            low = std::min<int>(low, levels[i]);
            high = std::max<int>(high, levels[i]);
        }
        // A silent column keeps the axis colour, which tells silence from a quiet signal.
        if (low == 0 && high == 0) continue;
        // The high level has the smaller y, so it is the top of the bar; the added 1 keeps a
        // column with equal levels one pixel tall.
        image.fill(scope_x + c, to_y(high), 1, to_y(low) - to_y(high) + 1, scope_trace);
    }
}

}  // namespace

// A cell for each of the first 16 voices the card mixes (the song uses 16): its state,
// addresses, volume, pan and frequency in the card's registers, and a scope of its part of
// the mix over the frame heard.
void draw_voices_view(const StudyView& view, RgbaImage& image, int x, int y) {
    image.fill(x, y, study_panel_width, voices_view_height, background);
    image.text(x + 8, y + 4, "VOICES", label);
    if (!view.card) {
        image.text(x + 72, y + 4, "no sound card", ink);
        return;
    }
    const std::uint32_t shown = std::min<std::uint32_t>(view.active_voices, 16);
    image.text(x + 72, y + 4,
               format("%u mixed at %.0f Hz, voices 0-%u shown; addresses in bytes, volume 12 bits, pan 0-15",
                      view.active_voices, view.card_rate_hz, shown - 1),
               ink);
    // Four cells to a row: voice 6 is in column 2, row 1, at x + 410, y + 104. The steps of 203
    // and 86 leave 3 and 2 pixels between cells of 200 by 84.
    for (std::uint32_t v = 0; v < shown; ++v)
        draw_voice_cell(view, v, image, x + 4 + int(v % 4) * 203, y + 18 + int(v / 4) * 86);
}

// ---- The panel and the study frame ------------------------------------------------------

int study_panel_height(StudySet set) {
    // A gap is added only once there is height above it, so one view has none and three have two.
    // No open view gives 0.
    int height = 0;
    for (const auto& [open, view_height] :
         {std::pair{set.tracker, tracker_view_height}, {set.anatomy, anatomy_view_height}, {set.voices, voices_view_height}})
        if (open) height += (height ? study_view_gap : 0) + view_height;
    return height;
}

void draw_study_panel(const StudyView& view, StudySet set, RgbaImage& panel) {
    // A panel already the right size is kept and painted over, which lets a caller reuse one image
    // from frame to frame.
    if (panel.width() != study_panel_width || panel.height() != study_panel_height(set))
        panel.resize(study_panel_width, study_panel_height(set));
    // The views must be stacked in the order, and with the gaps, that study_panel_height adds up,
    // or the last one would run past the panel's foot.
    int y = 0;
    if (set.tracker) {
        draw_tracker_view(view, panel, 0, y);
        y += tracker_view_height + study_view_gap;
    }
    if (set.anatomy) {
        draw_anatomy_view(view, panel, 0, y);
        y += anatomy_view_height + study_view_gap;
    }
    if (set.voices) draw_voices_view(view, panel, 0, y);
}

int study_frame_width(StudySet set) { return study_picture_width + (set.any() ? study_panel_width : 0); }

int study_frame_height(StudySet set) {
    const int height = std::max(study_picture_height, study_panel_height(set));
    // Rounds an odd height up to the next even one: 481 becomes 482, and 480 stays.
    return (height + 1) / 2 * 2;
}

void draw_study_frame(const std::uint8_t* video_memory, const std::uint8_t* dac, const StudyView& view, StudySet set,
                      RgbaImage& frame) {
    const int width = study_frame_width(set), height = study_frame_height(set);
    // The black fill happens only when the size changes; the areas outside the picture and the
    // panel aren't painted again after that.
    if (frame.width() != width || frame.height() != height) frame.resize(width, height, {0, 0, 0});
    // Each colour is expanded once per frame, so a pixel costs only a four-byte copy. Alpha is
    // opaque throughout.
    std::uint8_t palette[256][4];
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) palette[i][c] = expand_dac_component(dac[3 * i + c]);
        palette[i][3] = 0xFF;
    }
    // Centres the picture vertically when the panel makes the frame taller than it.
    const int top = (height - study_picture_height) / 2;
    for (int y = 0; y < study_picture_height; ++y) {
        const std::uint8_t* source = video_memory + (y / study_picture_scale_y) * screen_width;
        std::uint8_t* row = frame.data() + (std::size_t(top + y) * std::size_t(width)) * 4;
        for (int x = 0; x < study_picture_width; ++x)
            std::copy_n(palette[source[x / study_picture_scale_x]], 4, row + 4 * x);
    }
    // With no view open the frame is only as wide as the picture, so there is nowhere to paste a
    // panel.
    if (!set.any()) return;
    // A new panel each time starts without the wanted size, so draw_study_panel resizes it to fit
    // the set.
    RgbaImage panel;
    draw_study_panel(view, set, panel);
    frame.paste(study_picture_width, 0, panel);
}

}  // namespace gloamwick::host
