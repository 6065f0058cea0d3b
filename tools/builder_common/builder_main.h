// The main of every builder: the common command line (--source DIR --out DIR, and the
// options some builders add), the build, and its files written all or nothing. The builder
// returns its files or throws a SourceFault; only here is anything printed, as
// "PROGRAM: sentence".
#pragma once
#include <functional>
#include <string>

#include "source_text.h"
#include "staged_file.h"

namespace gloamwick::tools {

struct BuilderCommand {
    std::string source;   // --source DIR: data/src
    std::string out;      // --out DIR: where the files are written, under their names in data/
    bool report = false;  // --report: print what was built
    std::string records;  // --records DIR: the mesh builder's single records
};

// What a builder takes beyond --source DIR and --out DIR.
struct BuilderOptions {
    bool report = false;       // --report
    bool records = false;      // --records DIR
    bool needs_source = true;  // false: --source may be left out (a table without a source)
};

// Reads the command line (a bad one: status 2 and the usage), calls `build` and writes the
// files it returns. A SourceFault, from the build or from writing, is printed as
// "PROGRAM: message" and ends with status 1, as does running out of memory.
int run_builder(const char* program, int argc, char** argv, const BuilderOptions& options,
                const std::function<OutputFiles(const BuilderCommand&)>& build);

}  // namespace gloamwick::tools
