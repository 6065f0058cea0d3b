// Builds data/module.s3m from the score, the instrument recipes and the header settings
// in data/src/song/. Usage: song_builder --source data/src --out DIR [--report]
// --report prints each pattern's packed size and each sample's measured facts.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/song_builder/module_writer.h"
#include "tools/song_builder/notes.h"
#include "tools/song_builder/song_sources.h"
#include "tools/song_builder/song_text.h"
#include "tools/song_builder/synth.h"
#include "builder_main.h"

namespace {

using namespace gloamwick::song;

// Reads the song's sources, synthesizes and checks the samples, and returns the finished module as
// a single output file. Recipes are read before patterns because the pattern parser checks
// instrument numbers against their count. Faults from the synthesizer and the module writer are
// caught and raised again with the source line to blame. Pattern files are numbered from 0 with
// two digits, so pattern 7 comes from patterns/07.txt.
std::string pattern_path(const std::string& song_dir, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "patterns/%02d.txt", number);
    return song_dir + "/" + name;
}

gloamwick::tools::OutputFiles build(const gloamwick::tools::BuilderCommand& command) {
    const std::string song_dir = command.source + "/song";
    const SongSettings settings = read_song_settings(song_dir + "/song.txt");
    const std::string instruments_path = song_dir + "/instruments.txt";
    const std::vector<InstrumentRecipe> recipes = read_instrument_recipes(instruments_path);

    std::vector<Pattern> patterns;
    for (int p = 0; p < settings.pattern_count; ++p) {
        patterns.push_back(read_pattern(pattern_path(song_dir, p), static_cast<int>(recipes.size())));
    }

    std::vector<ModuleSample> samples;
    for (const InstrumentRecipe& recipe : recipes) {
        ModuleSample sample{{}, recipe.volume};
        try {
            sample.bytes = synthesize(recipe);
        } catch (const SourceFault& fault) {
            // The synthesizer sees only the recipe, not the file it came from, so the path and the
            // line of the recipe's "instrument" heading are added here.
            fail_at(instruments_path, recipe.line, "instrument " + std::to_string(recipe.number) + ": " + fault.what);
        }
        // Checked before the layout, so an unusable sample stops the build with its own instrument
        // named.
        check_sample(recipe, sample.bytes, instruments_path);
        samples.push_back(std::move(sample));
    }

    ModuleLayout layout;
    std::vector<std::uint8_t> module;
    try {
        module = write_module(settings, patterns, samples, layout);
    } catch (const SourceFault& fault) {
        // Whether the patterns fit is known only after packing; the blame goes to the sample_base
        // line, the setting they ran into.
        fail_at(song_dir + "/song.txt", settings.sample_base_line, fault.what);
    }

    if (command.report) {
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            std::printf("pattern %2zu at 0x%04X, %4u bytes\n", p, layout.pattern_offsets[p], layout.pattern_sizes[p]);
        }
        // The unsigned subtraction cannot wrap: write_module has already thrown if the patterns
        // end past the base.
        std::printf("patterns end at 0x%04X, %u bytes below the first sample at 0x%04X\n", layout.patterns_end,
                    settings.sample_base - layout.patterns_end, settings.sample_base);
        for (std::size_t i = 0; i < recipes.size(); ++i) {
            const SampleFacts facts = measure_sample(samples[i].bytes);
            // Instruments are printed from 1, as the score numbers them. The mean is the sum over
            // the byte count, which check_sample has already held to a quarter step either way.
            std::printf("instrument %zu at 0x%04X, %5zu bytes (%-20s) peak %3d, mean %+.3f, sound %d-%d\n", i + 1,
                        layout.sample_offsets[i], samples[i].bytes.size(), recipes[i].name.c_str(), facts.peak,
                        static_cast<double>(facts.sum) / static_cast<double>(samples[i].bytes.size()),
                        facts.first_sound, facts.last_sound);
        }
        std::printf("module: %zu bytes\n", module.size());
    }
    return {{command.out + "/module.s3m", module}};
}

}  // namespace

int main(int argc, char** argv) {
    return gloamwick::tools::run_builder("song_builder", argc, argv, {.report = true}, build);
}
