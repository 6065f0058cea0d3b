// A builder's output files, written whole to temporaries beside their final names and put
// in place together only once all of them are written. A full disk, a write error or a
// builder that stops early leaves the files that were there before as they were, and no
// temporary behind.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gloamwick::tools {

using OutputFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// How a temporary is put in place: renameat2(2)'s flags and result, paths relative to the
// working folder. Tests give one that fails where they choose.
using RenameStep = int (*)(const char* from, const char* to, unsigned int flags);

// Writes the files all or nothing, or throws a SourceFault "PATH: cannot write: why".
//
// Each is staged as DIR/.NAME.PID.tmp (its bytes written, flushed to the disk, the mode of
// the file it replaces kept), and a folder in a file's place is refused before anything is
// renamed. Then each temporary is exchanged with its file in one atomic step
// (RENAME_EXCHANGE), so that the old file waits under the temporary's name until all are
// in place; should one step fail, those already made are exchanged back and the old files
// stand as before. A file system that cannot exchange gets a plain rename, which cannot be
// taken back; a file that did not exist is removed again.
void write_files(const OutputFiles& files, RenameStep rename_step = nullptr);

}  // namespace gloamwick::tools
