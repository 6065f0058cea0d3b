// The description reader. A description is a sequence of lines; '#' starts a comment. At
// the top level: `mesh NAME`, `expect KEY VALUE...`, and `part KIND NAME` ... `end` blocks.
// Inside a part: its own keywords (see the README in data/src/meshes), the transforms
// `rotate AXIS DEGREES`, `shift DX DY DZ`, `scale S` or `scale SX SY SZ`, and `weld`.
#include "description.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "exact_math.h"
#include "source_text.h"
#include "shapes.h"

namespace gloamwick::mesh_builder {
namespace {

// One non-blank line, already split at white space. The reader keeps a line only when it has at
// least one word, so the code below reads words[0] without checking. The number is the 1-based
// place in the original text, with blank and comment lines counted, so that messages point at the
// right line.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// No value in a description goes beyond this, so that sums and products of a few of them
// stay ordinary numbers.
constexpr double max_number = 1e6;
// Positions a part may have before welding: far more than any record holds, few enough to
// build in a moment.
constexpr long max_part_positions = 20000;


// The description's lines that hold words, read one at a time: a fault ends the reading
// where it stands.
class Reader {
  public:
    Reader(const std::string& text, std::string origin) : origin_(std::move(origin)), lines_(text) {}

    bool done() { return !fill(); }
    Line take() {
        if (!fill()) fail(last_number_, "the description ends inside a block (a missing `end`?)");
        has_next_ = false;
        return std::move(next_);
    }
    // The last line that holds words, once the reading has reached the end.
    int last_number() const { return last_number_; }

    [[noreturn]] void fail(int line, const std::string& message) const { tools::fail_at(origin_, line, message); }

    // Checks the index itself, so an optional or trailing value can be asked for without a call to
    // arity() first. strtod also takes exponents, so "1e3" is 1000, and it takes "inf" and "nan",
    // which the finite test turns away.
    double number(const Line& line, std::size_t index) const {
        if (index >= line.words.size()) fail(line.number, "`" + line.words[0] + "` needs more values");
        const std::string& word = line.words[index];
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        // The whole word must be the number: a NUL inside it does not end it early.
        if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value)) {
            fail(line.number, "`" + word + "` is not a number");
        }
        if (std::fabs(value) > max_number) fail(line.number, "`" + word + "` lies beyond 1000000 either way");
        return value;
    }
    // Reads through number(), so "12.0" and "1e2" count as whole numbers while "2.5" is refused.
    // The limit of 100000 either way is tighter than the one in number() and keeps the cast within
    // int.
    int integer(const Line& line, std::size_t index) const {
        const double value = number(line, index);
        if (value != std::floor(value) || std::fabs(value) > 100000) {
            fail(line.number, "`" + line.words[index] + "` is not a whole number");
        }
        return static_cast<int>(value);
    }
    // The count includes the keyword itself, and the message takes it off again: "rotate x" holds
    // 2 words where 3 are wanted, and is reported as taking 2 values, found 1.
    void arity(const Line& line, std::size_t count) const {
        if (line.words.size() != count) {
            fail(line.number, "`" + line.words[0] + "` takes " + std::to_string(count - 1) + " value(s), found " +
                                  std::to_string(line.words.size() - 1));
        }
    }

  private:
    // Reads up to the next line that holds words; false at the end.
    bool fill() {
        for (tools::SourceLine raw; !has_next_ && lines_.next(raw);) {
            next_ = {raw.number, tools::split_words(raw.text.substr(0, raw.text.find('#')))};
            has_next_ = !next_.words.empty();
            if (has_next_) last_number_ = raw.number;
        }
        return has_next_;
    }

    std::string origin_;
    tools::SourceLines lines_;
    Line next_;
    bool has_next_ = false;
    int last_number_ = 0;
};

// The line is either the one that broke the limit while reading, or the part's first line when the
// total is worked out after "end". The count may be a lower bound, since callers stop adding as
// soon as the limit is passed.
[[noreturn]] void too_many(const Reader& in, int line, const std::string& name, long count) {
    in.fail(line, "`" + name + "` would have " + std::to_string(count) + " vertices, more than " +
                      std::to_string(max_part_positions) + " (a record holds at most 1000)");
}

// Transforms and flags common to every part kind; false if the line is not one of them.
bool common_line(const Reader& in, const Line& line, std::vector<Transform>& transforms, Part& flags) {
    // Transforms are gathered in the order written, and the part reader hands them to apply() once
    // the shape is built, so they may stand before or after the lines that describe the shape. The
    // Part passed as flags is a scratch object that carries the weld setting alone.
    const std::string& key = line.words[0];
    if (key == "rotate") {
        in.arity(line, 3);
        const std::string& axis = line.words[1];
        if (axis != "x" && axis != "y" && axis != "z") in.fail(line.number, "rotate about x, y or z");
        Transform t;
        t.kind = Transform::Kind::rotate;
        // The check above lets through one-letter words only, so the first character is the whole
        // axis.
        t.axis = axis[0];
        t.angle = in.number(line, 2);
        transforms.push_back(t);
    } else if (key == "shift") {
        in.arity(line, 4);
        Transform t;
        t.kind = Transform::Kind::shift;
        t.amount = {in.number(line, 1), in.number(line, 2), in.number(line, 3)};
        transforms.push_back(t);
    } else if (key == "scale") {
        Transform t;
        t.kind = Transform::Kind::scale;
        // One value scales all three axes alike. Other word counts go to arity(), so a bare
        // "scale" or one with two values is reported as needing three.
        if (line.words.size() == 2) {
            const double s = in.number(line, 1);
            t.amount = {s, s, s};
        } else {
            in.arity(line, 4);
            t.amount = {in.number(line, 1), in.number(line, 2), in.number(line, 3)};
        }
        transforms.push_back(t);
    } else if (key == "weld") {
        in.arity(line, 1);
        flags.weld = true;
    } else {
        return false;
    }
    return true;
}

// The ring settings that lathes and tubes share; false if the line is not one of them.
bool ring_line(const Reader& in, const Line& line, int& around, double& phase) {
    // The results go straight into the shape through the references, so a later "around" or
    // "phase" in the same part replaces an earlier one.
    const std::string& key = line.words[0];
    if (key == "around") {
        in.arity(line, 2);
        around = in.integer(line, 1);
        if (around < 3) in.fail(line.number, "a ring needs at least 3 vertices");
    } else if (key == "phase") {
        in.arity(line, 2);
        phase = in.number(line, 1);
    } else {
        return false;
    }
    return true;
}

// A part's lines up to its `end`: the transforms and flags every part takes are read here,
// and the ring settings where the part has rings (`around` given); the rest go to `own`.
template <typename Own>
void read_part_lines(Reader& in, std::vector<Transform>& transforms, Part& flags, int* around, double* phase, Own own) {
    for (;;) {
        const Line line = in.take();
        if (line.words[0] == "end") return;
        if (common_line(in, line, transforms, flags)) continue;
        if (around && ring_line(in, line, *around, *phase)) continue;
        own(line);
    }
}

Part read_lathe(Reader& in, const std::string& name, int start_line) {
    LatheShape shape;
    std::vector<Transform> transforms;
    Part flags;
    read_part_lines(in, transforms, flags, &shape.around, &shape.phase, [&](const Line& line) {
        const std::string& key = line.words[0];
        if (key == "lobes") {
            in.arity(line, 3);
            shape.lobes = in.integer(line, 1);
            shape.lobe_depth = in.number(line, 2);
            if (shape.lobes < 1 || std::fabs(shape.lobe_depth) >= 1) in.fail(line.number, "lobes need a count of 1 or more and a depth below 1");
        } else if (key == "row") {
            // row RADIUS Z [count N] [squash S] [twist DEGREES]
            if (line.words.size() < 3 || line.words.size() % 2 == 0) in.fail(line.number, "row RADIUS Z [count N] [squash S] [twist D]");
            LatheRow row;
            row.radius = in.number(line, 1);
            row.z = in.number(line, 2);
            if (row.radius < 0) in.fail(line.number, "a radius cannot be negative");
            for (std::size_t k = 3; k + 1 < line.words.size(); k += 2) {
                const std::string& option = line.words[k];
                if (option == "count") {
                    row.count = in.integer(line, k + 1);
                    if (row.count < 3) in.fail(line.number, "a ring needs at least 3 vertices");
                } else if (option == "squash") {
                    row.squash = in.number(line, k + 1);
                } else if (option == "twist") {
                    row.twist = in.number(line, k + 1);
                } else {
                    in.fail(line.number, "unknown row option `" + option + "` (count, squash, twist)");
                }
            }
            shape.rows.push_back(row);
            if (static_cast<long>(shape.rows.size()) > max_part_positions) {
                too_many(in, line.number, name, static_cast<long>(shape.rows.size()));
            }
        } else {
            in.fail(line.number, "unknown lathe keyword `" + key + "`");
        }
    });
    if (shape.rows.size() < 2) in.fail(start_line, "lathe `" + name + "` needs at least two rows");
    long positions = 0;
    for (std::size_t r = 0; r < shape.rows.size(); ++r) {
        const LatheRow& row = shape.rows[r];
        if (row.radius == 0 && r != 0 && r + 1 != shape.rows.size()) {
            in.fail(start_line, "lathe `" + name + "`: only the first and last rows may have radius 0");
        }
        positions += row.radius == 0 ? 1 : row.count > 0 ? row.count : shape.around;
        if (positions > max_part_positions) too_many(in, start_line, name, positions);
    }
    Part part = build_lathe(name, shape);
    part.weld = flags.weld;
    apply(part, transforms);
    return part;
}

Part read_tube(Reader& in, const std::string& name, int start_line) {
    TubeShape shape;
    std::vector<Transform> transforms;
    Part flags;
    read_part_lines(in, transforms, flags, &shape.around, &shape.phase, [&](const Line& line) {
        const std::string& key = line.words[0];
        if (key == "up") {
            in.arity(line, 4);
            shape.up = {in.number(line, 1), in.number(line, 2), in.number(line, 3)};
        } else if (key == "path") {
            in.arity(line, 2);
            if (line.words[1] != "open" && line.words[1] != "closed") in.fail(line.number, "path is open or closed");
            shape.closed_path = line.words[1] == "closed";
        } else if (key == "start" || key == "finish") {
            in.arity(line, 2);
            if (line.words[1] != "open" && line.words[1] != "pole") in.fail(line.number, key + " is open or pole");
            (key == "start" ? shape.start_pole : shape.end_pole) = line.words[1] == "pole";
        } else if (key == "station") {
            // station X Y Z WIDTH THICKNESS
            in.arity(line, 6);
            TubeStation s;
            s.centre = {in.number(line, 1), in.number(line, 2), in.number(line, 3)};
            s.width = in.number(line, 4);
            s.thickness = in.number(line, 5);
            shape.stations.push_back(s);
            if (static_cast<long>(shape.stations.size()) > max_part_positions) {
                too_many(in, line.number, name, static_cast<long>(shape.stations.size()));
            }
        } else if (key == "arc_stations") {
            // arc_stations CX CZ RX RZ FROM TO COUNT WIDTH THICKNESS: COUNT stations on an
            // ellipse in the x-z plane from angle FROM to TO (degrees, 0 along +x, 90 along +z)
            in.arity(line, 10);
            const double cx = in.number(line, 1), cz = in.number(line, 2);
            const double rx = in.number(line, 3), rz = in.number(line, 4);
            const double from = in.number(line, 5), to = in.number(line, 6);
            const int count = in.integer(line, 7);
            if (count < 2) in.fail(line.number, "arc_stations needs a count of 2 or more");
            if (static_cast<long>(shape.stations.size()) + count > max_part_positions) {
                too_many(in, line.number, name, static_cast<long>(shape.stations.size()) + count);
            }
            for (int k = 0; k < count; ++k) {
                const double a = from + (to - from) * k / (count - 1);
                TubeStation s;
                s.centre = {cx + rx * cos_degrees(a), 0, cz + rz * sin_degrees(a)};
                s.width = in.number(line, 8);
                s.thickness = in.number(line, 9);
                shape.stations.push_back(s);
            }
        } else {
            in.fail(line.number, "unknown tube keyword `" + key + "`");
        }
    });
    if (shape.stations.size() < 2) in.fail(start_line, "tube `" + name + "` needs at least two stations");
    if (shape.closed_path && (shape.start_pole || shape.end_pole)) in.fail(start_line, "a closed path has no poles");
    const long positions = static_cast<long>(shape.stations.size()) * shape.around;
    if (positions > max_part_positions) too_many(in, start_line, name, positions);
    Part part = build_tube(name, shape);
    part.weld = flags.weld;
    apply(part, transforms);
    return part;
}

Part read_band(Reader& in, const std::string& name, int start_line) {
    BandShape shape;
    std::vector<Transform> transforms;
    Part flags;
    bool have_centre = false, have_end = false;
    read_part_lines(in, transforms, flags, nullptr, nullptr, [&](const Line& line) {
        const std::string& key = line.words[0];
        if (key == "centre") {
            in.arity(line, 3);
            shape.centre_x = in.number(line, 1);
            shape.centre_z = in.number(line, 2);
            have_centre = true;
        } else if (key == "arm") {
            // arm END FLAT SEAM: the arm's end lies END from the centre, straight for FLAT on
            // either side of its middle; the quarters start SEAM to the right of the middle
            in.arity(line, 4);
            shape.end = in.number(line, 1);
            shape.flat = in.number(line, 2);
            shape.seam = in.number(line, 3);
            if (shape.end <= 0 || shape.flat <= 0 || std::fabs(shape.seam) >= shape.flat) {
                in.fail(line.number, "arm needs END > 0, FLAT > 0 and |SEAM| < FLAT");
            }
            have_end = true;
        } else if (key == "level") {
            // level Y SCALE PUSH OFFSET [SHIFT_X SHIFT_Z]
            if (line.words.size() != 5 && line.words.size() != 7) in.fail(line.number, "level Y SCALE PUSH OFFSET [SHIFT_X SHIFT_Z]");
            BandLevel level{in.number(line, 1), in.number(line, 2), in.number(line, 3), in.number(line, 4)};
            if (line.words.size() == 7) {
                level.shift_x = in.number(line, 5);
                level.shift_z = in.number(line, 6);
            }
            shape.levels.push_back(level);
            if (static_cast<long>(shape.levels.size()) > max_part_positions) {
                too_many(in, line.number, name, static_cast<long>(shape.levels.size()));
            }
        } else if (key == "outline") {
            in.arity(line, 1);
            for (;;) {
                const Line& step = in.take();
                const std::string& kind = step.words[0];
                if (kind == "end") break;
                TurtleStep s;
                s.line = step.number;
                if (kind == "turn") {
                    in.arity(step, 2);
                    s.kind = TurtleStep::Kind::turn;
                    s.angle = in.number(step, 1);
                } else if (kind == "step") {
                    in.arity(step, 2);
                    s.kind = TurtleStep::Kind::step;
                    s.length = in.number(step, 1);
                    if (s.length <= 0) in.fail(step.number, "a step must be longer than 0");
                } else if (kind == "fill") {
                    in.arity(step, 1);
                    s.kind = TurtleStep::Kind::fill;
                } else if (kind == "arc" || kind == "loop") {
                    // arc ANGLE COUNT RADIUS; loop ANGLE COUNT LENGTH
                    in.arity(step, 4);
                    s.kind = kind == "arc" ? TurtleStep::Kind::arc : TurtleStep::Kind::loop;
                    s.angle = in.number(step, 1);
                    s.count = in.integer(step, 2);
                    s.length = in.number(step, 3);
                    if (s.count < 1 || s.length <= 0) in.fail(step.number, kind + " needs a count of 1 or more and a size above 0");
                } else {
                    in.fail(step.number, "unknown outline step `" + kind + "` (turn, step, arc, loop, fill)");
                }
                shape.half.push_back(s);
            }
        } else {
            in.fail(line.number, "unknown band keyword `" + key + "`");
        }
    });
    if (!have_centre || !have_end) in.fail(start_line, "band `" + name + "` needs `centre` and `arm`");
    if (shape.levels.size() < 2) in.fail(start_line, "band `" + name + "` needs at least two levels");
    if (flags.weld) in.fail(start_line, "a band keeps its seams apart and cannot be welded");
    // Each level is a ring of four quarters; a quarter holds the half outline's points twice
    // (less one) and three more.
    long half_points = 0;
    for (const TurtleStep& s : shape.half) {
        half_points += s.kind == TurtleStep::Kind::turn ? 0 : s.kind == TurtleStep::Kind::step || s.kind == TurtleStep::Kind::fill ? 1 : s.count;
        if (half_points > max_part_positions) too_many(in, start_line, name, half_points);
    }
    const long positions = static_cast<long>(shape.levels.size()) * 4 * (2 * half_points + 3);
    if (positions > max_part_positions) too_many(in, start_line, name, positions);
    Part part = build_band(name, shape);
    apply(part, transforms);
    return part;
}

}  // namespace

MeshDescription read_description(const std::string& text, const std::string& origin) {
    Reader in(text, origin);
    MeshDescription mesh;
    long positions = 0;
    while (!in.done()) {
        const Line& line = in.take();
        const std::string& key = line.words[0];
        if (key == "mesh") {
            in.arity(line, 2);
            mesh.name = line.words[1];
            mesh.line = line.number;
        } else if (key == "expect") {
            if (line.words.size() < 3) in.fail(line.number, "expect KEY VALUE...");
            const std::string& what = line.words[1];
            Expectations& e = mesh.expect;
            if (e.line == 0) e.line = line.number;
            if (what == "vertices" || what == "triangles" || what == "bytes" || what == "zero_normals") {
                in.arity(line, 3);
                const int v = in.integer(line, 2);
                (what == "vertices" ? e.vertices : what == "triangles" ? e.triangles : what == "bytes" ? e.bytes : e.zero_normals) = v;
            } else if (what == "x" || what == "y" || what == "z") {
                in.arity(line, 4);
                auto& low = what == "x" ? e.min_x : what == "y" ? e.min_y : e.min_z;
                auto& high = what == "x" ? e.max_x : what == "y" ? e.max_y : e.max_z;
                low = in.integer(line, 2);
                high = in.integer(line, 3);
            } else if (what == "radius") {
                // expect radius R [within T]
                if (line.words.size() != 3 && !(line.words.size() == 5 && line.words[3] == "within")) {
                    in.fail(line.number, "expect radius R [within T]");
                }
                e.radius = in.number(line, 2);
                if (line.words.size() == 5) e.radius_tolerance = in.number(line, 4);
            } else {
                in.fail(line.number, "unknown expectation `" + what + "`");
            }
        } else if (key == "part") {
            in.arity(line, 3);
            const std::string& kind = line.words[1];
            const std::string name = mesh.name + "/" + line.words[2];
            try {
                if (kind == "lathe") {
                    mesh.parts.push_back(read_lathe(in, name, line.number));
                } else if (kind == "tube") {
                    mesh.parts.push_back(read_tube(in, name, line.number));
                } else if (kind == "band") {
                    mesh.parts.push_back(read_band(in, name, line.number));
                } else {
                    in.fail(line.number, "unknown part kind `" + kind + "` (lathe, tube, band)");
                }
            } catch (const tools::SourceFault& fault) {
                // A shape builder's own fault names the part; give it the place in the text.
                if (!fault.file.empty()) throw;
                in.fail(line.number, fault.what);
            }
            mesh.parts.back().line = line.number;
            positions += static_cast<long>(mesh.parts.back().positions.size());
            if (positions > max_part_positions) {
                in.fail(line.number, "the parts up to `" + name + "` have " + std::to_string(positions) +
                                         " vertices, more than " + std::to_string(max_part_positions) +
                                         " (a record holds at most 1000)");
            }
        } else {
            in.fail(line.number, "unknown keyword `" + key + "` (mesh, expect, part)");
        }
    }
    if (mesh.name.empty()) in.fail(1, "the description has no `mesh NAME` line");
    if (mesh.parts.empty()) in.fail(in.last_number(), "the description has no parts");
    return mesh;
}

Mesh build_mesh(const MeshDescription& description, const std::string& origin) {
    try {
        return join_parts(description.parts);
    } catch (const tools::SourceFault& fault) {
        int line = description.parts.empty() ? 1 : description.parts.front().line;
        for (const Part& part : description.parts) {
            if (fault.what.rfind(part.name + ":", 0) == 0) line = part.line;
        }
        tools::fail_at(origin, line, fault.what);
    }
}

MeshList read_mesh_list(const std::string& text, const std::string& origin) {
    MeshList list;
    bool have_total = false;
    tools::SourceLines lines(text);
    for (tools::SourceLine line; lines.next(line);) {
        const std::vector<std::string> words = tools::split_words(line.text.substr(0, line.text.find('#')));
        if (words.empty()) continue;
        const int number = line.number;
        if (words[0] == "total") {
            if (have_total) tools::fail_at(origin, number, "a second `total`");
            if (words.size() != 2) tools::fail_at(origin, number, "total BYTES");
            char* end = nullptr;
            list.total = std::strtol(words[1].c_str(), &end, 10);
            if (end != words[1].c_str() + words[1].size() || list.total < 0 || list.total > 1000000) {
                tools::fail_at(origin, number, "total BYTES, a whole number up to 1000000");
            }
            have_total = true;
            list.total_line = number;
        } else {
            if (words.size() != 1) tools::fail_at(origin, number, "one file name per line");
            if (list.files.size() == max_listed_meshes) {
                tools::fail_at(origin, number, "a description too many: the demo draws " +
                                                   std::to_string(max_listed_meshes) + " meshes");
            }
            list.files.push_back(words[0]);
        }
    }
    const int last = tools::last_line_number(text);
    if (list.files.empty()) tools::fail_at(origin, last, "the list names no descriptions");
    if (!have_total) tools::fail_at(origin, last, "the list has no `total BYTES` line, the size the records must add up to");
    return list;
}

// Compares what a description promised with what was measured, and collects every mismatch instead
// of stopping at the first. An empty result means all the stated expectations hold; those not
// stated are passed over.
std::vector<std::string> unmet_expectations(const Expectations& e, const MeshFacts& f) {
    std::vector<std::string> out;
    const auto check = [&](const std::optional<int>& want, int got, const char* what) {
        if (want && *want != got) out.push_back(std::string(what) + " is " + std::to_string(got) + ", expected " + std::to_string(*want));
    };
    check(e.vertices, f.vertices, "vertex count");
    check(e.triangles, f.triangles, "triangle count");
    check(e.bytes, f.bytes, "record size");
    check(e.zero_normals, f.zero_normals, "number of (0, 0, 0) normals");
    check(e.min_x, f.min_x, "smallest x");
    check(e.max_x, f.max_x, "largest x");
    check(e.min_y, f.min_y, "smallest y");
    check(e.max_y, f.max_y, "largest y");
    check(e.min_z, f.min_z, "smallest z");
    check(e.max_z, f.max_z, "largest z");
    // A difference equal to the tolerance still passes: with radius 10 within 0.5, a measured 10.5
    // is accepted and 10.6 is not.
    if (e.radius && std::fabs(f.radius - *e.radius) > e.radius_tolerance) {
        // A stream prints 12.5 as it stands, where std::to_string would write 12.500000.
        std::ostringstream text;
        text << "radius is " << f.radius << ", expected " << *e.radius << " within " << e.radius_tolerance;
        out.push_back(text.str());
    }
    return out;
}

}  // namespace gloamwick::mesh_builder
