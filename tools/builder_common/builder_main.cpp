// The builders' command line, and the one place their faults are printed.
#include "builder_main.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "printable.h"

namespace gloamwick::tools {

namespace {

// Turns a builder's command line into a BuilderCommand, passes it to the builder's own `build`
// function and writes the files that returns. Options that a builder does not support are refused
// like unknown ones and left out of the usage text. The exit code is 0 on success, 1 when building
// or writing fails and 2 for a bad command line.
std::string usage(const char* program, const BuilderOptions& options) {
    std::string text = std::string("usage: ") + program + (options.needs_source ? " --source DIR" : " [--source DIR]") +
                       " --out DIR";
    if (options.report) text += " [--report]";
    if (options.records) text += " [--records DIR]";
    return text;
}

// `why` can contain an argument just as it was typed, so it goes through printable before it
// reaches the terminal.
int refuse_command(const char* program, const std::string& why, const BuilderOptions& options) {
    std::fprintf(stderr, "%s: %s (%s)\n", program, printable(why).c_str(), usage(program, options).c_str());
    return 2;
}

}  // namespace

int run_builder(const char* program, int argc, char** argv, const BuilderOptions& options,
                const std::function<OutputFiles(const BuilderCommand&)>& build) {
    BuilderCommand command;
    for (int i = 1; i < argc; ++i) {
        // False for the last argument: a final --out with nothing after it falls through to the
        // refusal.
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--source") == 0 && value) {
            command.source = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && value) {
            command.out = argv[++i];
        } else if (std::strcmp(argv[i], "--report") == 0 && options.report) {
            command.report = true;
        } else if (std::strcmp(argv[i], "--records") == 0 && value && options.records) {
            command.records = argv[++i];
        } else {
            return refuse_command(program, std::string("unknown option ") + argv[i], options);
        }
    }
    // An empty argument, as in --out "", counts as missing.
    if ((options.needs_source && command.source.empty()) || command.out.empty())
        return refuse_command(program, options.needs_source ? "both --source DIR and --out DIR are required"
                                                            : "--out DIR is required",
                              options);
    try {
        write_files(build(command));
    } catch (const SourceFault& fault) {
        std::fprintf(stderr, "%s: %s\n", program, fault.message().c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", program);
        return 1;
    }
    return 0;
}

}  // namespace gloamwick::tools
