// Builds data/logo.bin, the 256 x 32 title logo (one byte per pixel, values 0-63 shown
// through palette 1, the fire ramp), from the brush-stroke drawing data/src/logo/logo.txt.
//
// The drawing describes each letter as brush strokes: smooth curves through control points,
// each point with the brush's width there, so that strokes swell and taper. The builder
// draws them eight times finer than the logo, leans them to the right, shades each stroke
// as a rounded, lit brush mark with bristle streaks running along it, and averages down to
// the logo's pixels. The source names how many pixels are to stay black; the builder finds
// the brush scale that leaves that many, and checks the result: every value 0-63 used, the
// black count met, no pixel standing alone.
//
// Source syntax ('#' starts a comment):
//   size W H              the logo's size (256 32)
//   slant S               columns the letters lean right per row, about the middle row
//   black_pixels N        how many pixels must be 0
//   light X Y Z           direction towards the light (y grows downwards, z towards the eye)
//   letter L at X         starts letter L; its points are relative to column X
//   stroke x,y,w ...      an open stroke through the points; w is the brush width
//   loop x,y,w ...        a closed stroke
//   end                   the last line, so that a file cut short is noticed
// Every point lies on the logo (x 0-W, y 0-H once placed at its letter's column), and the
// strokes together are bounded in points and in brush area, so that no drawing takes the
// builder more than a moment.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "screen_assets.h"

namespace gloamwick::tools {

namespace {

constexpr int fine = 8;             // sub-pixels per pixel, in each direction
constexpr double sample_step = 0.05;  // along a stroke, in pixels

struct Point {
    double x, y, w;
};

struct Stroke {
    std::vector<Point> points;
    bool closed = false;
    int line = 0;
};

struct Drawing {
    int width = 0, height = 0;
    double slant = 0;
    int black_pixels = -1;
    double light[3] = {0, 0, 1};
    std::vector<Stroke> strokes;
};

// Limits that keep every drawing quick to build; the logo uses a fraction of each.
constexpr std::size_t max_points = 1024;          // in all strokes together
constexpr std::size_t max_stroke_points = 64;
constexpr double max_stroke_length = 4096;        // pixels of centre line, in all strokes together

Drawing read_drawing(const std::string& source, const std::string& path) {
    Drawing drawing;
    double letter_x = 0;
    bool in_letter = false, ended = false;
    std::size_t points = 0;
    double length = 0;
    SourceLines lines(source);
    for (SourceLine line; lines.next(line);) {
        const std::string text(line.text.substr(0, line.text.find('#')));
        std::istringstream fields(text);
        std::string word;
        if (!(fields >> word)) continue;
        auto need = [&](bool ok, const char* what) {
            if (!ok) fail_at(path, line.number, what);
        };
        need(!ended, "text after the \"end\" line");
        if (word != "size") need(drawing.width != 0, "the drawing starts with \"size W H\"");
        if (word == "size") {
            need(static_cast<bool>(fields >> drawing.width >> drawing.height), "expected \"size W H\"");
            need(drawing.width == 256 && drawing.height == 32, "the logo is 256 x 32 pixels");
        } else if (word == "slant") {
            need(static_cast<bool>(fields >> drawing.slant), "expected \"slant S\"");
            need(std::fabs(drawing.slant) < 1, "a slant of a column or more per row is not a lean");
        } else if (word == "black_pixels") {
            need(static_cast<bool>(fields >> drawing.black_pixels), "expected \"black_pixels N\"");
        } else if (word == "light") {
            need(static_cast<bool>(fields >> drawing.light[0] >> drawing.light[1] >> drawing.light[2]), "expected \"light X Y Z\"");
            const double length = std::hypot(drawing.light[0], drawing.light[1], drawing.light[2]);
            need(length > 0, "the light needs a direction");
            need(std::isfinite(length), "the light's direction is too large a number");
            for (double& c : drawing.light) c /= length;
        } else if (word == "letter") {
            std::string name, at;
            std::string extra;
            need(static_cast<bool>(fields >> name >> at >> letter_x) && at == "at" && !(fields >> extra),
                 "expected \"letter L at X\"");
            need(letter_x >= 0 && letter_x <= drawing.width, "a letter starts on the logo, at a column from 0 to its width");
            in_letter = true;
        } else if (word == "stroke" || word == "loop") {
            need(in_letter, "a stroke before the first \"letter\" line");
            Stroke stroke;
            stroke.closed = word == "loop";
            stroke.line = line.number;
            std::string triple;
            while (fields >> triple) {
                Point p{};
                char comma1 = 0, comma2 = 0;
                std::istringstream parts(triple);
                if (!(parts >> p.x >> comma1 >> p.y >> comma2 >> p.w) || comma1 != ',' || comma2 != ',' || parts.peek() != EOF)
                    fail_at(path, line.number, "expected points as x,y,w, found \"" + triple + "\"");
                need(p.w > 0 && p.w < 16, "a brush width must lie between 0 and 16 pixels");
                p.x += letter_x;
                need(p.x >= 0 && p.x <= drawing.width && p.y >= 0 && p.y <= drawing.height,
                     "a point lies off the logo (x 0-256 after the letter's column, y 0-32)");
                need(stroke.points.size() < max_stroke_points, "a stroke holds at most 64 points");
                need(++points <= max_points, "the drawing holds at most 1024 points");
                stroke.points.push_back(p);
            }
            need(stroke.points.size() >= 2, "a stroke needs at least two points");
            for (std::size_t k = 0; k < stroke.points.size(); ++k) {
                if (k + 1 == stroke.points.size() && !stroke.closed) break;
                const Point& a = stroke.points[k];
                const Point& b = stroke.points[(k + 1) % stroke.points.size()];
                length += std::hypot(b.x - a.x, b.y - a.y);
            }
            need(length <= max_stroke_length, "the strokes together run longer than 4096 pixels");
            drawing.strokes.push_back(stroke);
        } else if (word == "end") {
            need(!(fields >> word), "\"end\" stands alone on its line");
            ended = true;
        } else {
            fail_at(path, line.number, "unknown keyword \"" + word + "\"");
        }
    }
    const int last = last_line_number(source);
    if (drawing.width == 0) fail_at(path, last, "the drawing has no \"size\" line");
    if (drawing.black_pixels < 0 || drawing.black_pixels >= drawing.width * drawing.height)
        fail_at(path, last, "the drawing needs a \"black_pixels N\" line with N below the pixel count");
    if (drawing.strokes.empty()) fail_at(path, last, "the drawing has no strokes");
    if (!ended) fail_at(path, last, "the drawing ends without its \"end\" line: the file may be cut short");
    return drawing;
}

// A point on the stroke's centre line, with the brush's radius and the direction of travel.
struct Sample {
    double x, y, radius, tx, ty, along;  // along: 0 at the start, 1 at the end
};

Point catmull_rom(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t) {
    auto blend = [t](double a, double b, double c, double d) {
        return 0.5 * ((2 * b) + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (-a + 3 * b - 3 * c + d) * t * t * t);
    };
    return {blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y), blend(p0.w, p1.w, p2.w, p3.w)};
}

std::vector<Sample> sample_stroke(const Stroke& stroke, double width_scale, double slant, double middle_row) {
    const auto& p = stroke.points;
    const int n = static_cast<int>(p.size());
    auto at = [&](int i) -> const Point& {
        if (stroke.closed) return p[static_cast<std::size_t>(((i % n) + n) % n)];
        return p[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
    };
    std::vector<Point> curve;
    const int segments = stroke.closed ? n : n - 1;
    for (int s = 0; s < segments; ++s) {
        const Point& a = at(s);
        const Point& b = at(s + 1);
        const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / sample_step)));
        for (int k = 0; k < steps; ++k) curve.push_back(catmull_rom(at(s - 1), a, b, at(s + 2), static_cast<double>(k) / steps));
    }
    curve.push_back(stroke.closed ? at(0) : at(n - 1));
    // Lean: each row moves right by the slant for every row above the middle.
    for (Point& q : curve) q.x += slant * (middle_row - q.y);
    std::vector<double> length(curve.size(), 0.0);
    for (std::size_t i = 1; i < curve.size(); ++i)
        length[i] = length[i - 1] + std::hypot(curve[i].x - curve[i - 1].x, curve[i].y - curve[i - 1].y);
    std::vector<Sample> samples;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const Point& a = curve[i == 0 ? 0 : i - 1];
        const Point& b = curve[std::min(i + 1, curve.size() - 1)];
        double tx = b.x - a.x, ty = b.y - a.y;
        const double t = std::hypot(tx, ty);
        if (t > 0) tx /= t, ty /= t;
        samples.push_back({curve[i].x, curve[i].y, 0.5 * std::max(0.2, curve[i].w) * width_scale, tx, ty,
                           length.back() > 0 ? length[i] / length.back() : 0});
    }
    return samples;
}

// Smooth value noise in one dimension, 0-1, from a fixed integer hash.
double lattice(int i, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(i) * 0x9E3779B1u ^ static_cast<std::uint32_t>(seed) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h & 0xFFFFu) / 65535.0;
}

double noise(double x, int seed) {
    const double floor_x = std::floor(x);
    const int i = static_cast<int>(floor_x);
    const double f = x - floor_x;
    const double s = f * f * (3 - 2 * f);
    return lattice(i, seed) + (lattice(i + 1, seed) - lattice(i, seed)) * s;
}

// The brush mark at one fine cell: the sample whose centre line lies nearest, relative
// to the brush's radius there (nearness 1 at the centre line, 0 at the edge).
struct Cell {
    double nearness = -1;
    int stroke = -1;
    const Sample* sample = nullptr;
};

struct Raster {
    std::vector<std::uint8_t> pixels;
    std::vector<double> coverage;
    int black = 0;
};

// The shade of a brush mark, 0-1, at offset (px, py) from the centre-line sample c: a
// rounded mark lit from the drawing's light, with bristle streaks running along the
// stroke that grow drier towards its end, and hotter towards the foot of the letters.
double shade_at(const Drawing& drawing, const Sample& c, int seed, double px, double py) {
    const double d = std::hypot(px, py);
    const double u = (c.tx * py - c.ty * px) / c.radius;  // across the stroke, -1 to 1
    const double nx = d > 0 ? px / d : 0, ny = d > 0 ? py / d : 0;
    const double r = std::min(1.0, d / c.radius);
    const double lift = std::sqrt(1 - r * r);
    const double normal[3] = {nx * r, ny * r, lift};
    const double* light = drawing.light;
    const double diffuse = std::max(0.0, normal[0] * light[0] + normal[1] * light[1] + normal[2] * light[2]);
    const double gloss = std::pow(diffuse, 6);
    const double mix = noise(u * 6.0 + 17.0, seed) * 0.55 + noise(u * 13.0 + 5.0, seed + 1) * 0.45;
    const double edge = std::clamp((mix - 0.2) / 0.6, 0.0, 1.0);
    const double bristle = edge * edge * (3 - 2 * edge);
    const double dry = 0.35 + 0.5 * c.along;
    const double streak = 1 - dry * (1 - bristle);
    const double heat = 0.55 + 0.75 * (c.y / drawing.height);
    const double shade = std::clamp((0.15 + 0.9 * diffuse) * streak * heat + 0.55 * gloss * streak, 0.0, 1.0);
    return std::pow(shade, 0.7);
}

// `budget` counts down the fine cells visited; a drawing that would run past it is refused.
Raster draw(const Drawing& drawing, double width_scale, bool shaded, long long& budget, const std::string& path) {
    const int fw = drawing.width * fine, fh = drawing.height * fine;
    std::vector<Cell> cells(static_cast<std::size_t>(fw) * fh);
    const double middle_row = drawing.height / 2.0;
    std::vector<std::vector<Sample>> strokes;
    for (const Stroke& stroke : drawing.strokes) strokes.push_back(sample_stroke(stroke, width_scale, drawing.slant, middle_row));
    for (std::size_t s = 0; s < strokes.size(); ++s)
        for (const Sample& c : strokes[s]) {
            const int x0 = std::max(0, static_cast<int>(std::floor((c.x - c.radius) * fine)));
            const int x1 = std::min(fw - 1, static_cast<int>(std::ceil((c.x + c.radius) * fine)));
            const int y0 = std::max(0, static_cast<int>(std::floor((c.y - c.radius) * fine)));
            const int y1 = std::min(fh - 1, static_cast<int>(std::ceil((c.y + c.radius) * fine)));
            const double r2 = c.radius * c.radius;
            if (x1 >= x0 && y1 >= y0) budget -= static_cast<long long>(x1 - x0 + 1) * (y1 - y0 + 1);
            if (budget < 0) {
                fail_at(path, drawing.strokes[s].line, "the strokes cover so much that the logo would take too long to build");
            }
            for (int fy = y0; fy <= y1; ++fy) {
                const double py = (fy + 0.5) / fine - c.y;
                for (int fx = x0; fx <= x1; ++fx) {
                    const double px = (fx + 0.5) / fine - c.x;
                    const double d2 = px * px + py * py;
                    if (d2 >= r2) continue;
                    Cell& cell = cells[static_cast<std::size_t>(fy) * fw + fx];
                    if (!shaded) {
                        cell.nearness = 1;
                        continue;
                    }
                    const double nearness = 1 - std::sqrt(d2) / c.radius;
                    if (nearness <= cell.nearness) continue;
                    cell.nearness = nearness;
                    cell.stroke = static_cast<int>(s);
                    cell.sample = &c;
                }
            }
        }
    Raster raster;
    raster.pixels.assign(static_cast<std::size_t>(drawing.width) * drawing.height, 0);
    raster.coverage.assign(raster.pixels.size(), 0);
    for (int y = 0; y < drawing.height; ++y)
        for (int x = 0; x < drawing.width; ++x) {
            double sum = 0;
            int inside = 0;
            for (int j = 0; j < fine; ++j)
                for (int i = 0; i < fine; ++i) {
                    const int fx = x * fine + i, fy = y * fine + j;
                    const Cell& cell = cells[static_cast<std::size_t>(fy) * fw + fx];
                    if (cell.nearness < 0) continue;
                    ++inside;
                    if (shaded)
                        sum += shade_at(drawing, *cell.sample, cell.stroke * 7 + 3, (fx + 0.5) / fine - cell.sample->x,
                                        (fy + 0.5) / fine - cell.sample->y);
                }
            const std::size_t at = static_cast<std::size_t>(y) * drawing.width + x;
            raster.coverage[at] = static_cast<double>(inside) / (fine * fine);
            const int value = static_cast<int>(std::lround(63.0 * sum / (fine * fine)));
            // Ink that the brush touched keeps at least the darkest shade.
            raster.pixels[at] = static_cast<std::uint8_t>(inside > 0 ? std::clamp(value, 1, 63) : 0);
            if (raster.pixels[at] == 0) ++raster.black;
        }
    return raster;
}

}  // namespace

std::vector<std::uint8_t> build_logo(const std::string& source, const std::string& path, double* brush_scale,
                                     long long work_budget) {
    const Drawing drawing = read_drawing(source, path);
    long long budget = work_budget;
    // The search's first drawing, at the widest brush, is its costliest: a drawing that
    // cannot afford even that one is refused before any is made.
    {
        long long first = 0;
        for (const Stroke& stroke : drawing.strokes) {
            for (const Sample& c : sample_stroke(stroke, 2.0, drawing.slant, drawing.height / 2.0)) {
                const long long side = static_cast<long long>(std::ceil(2 * c.radius * fine)) + 2;
                first += side * side;
            }
            if (first > budget) fail_at(path, stroke.line, "the strokes cover so much that the logo would take too long to build");
        }
    }

    // The black count falls as the brush widens: find the narrowest brush that leaves at
    // most the asked-for count, then clear the faintest touches of ink to meet it exactly.
    double narrow = 0.5, wide = 2.0;
    if (draw(drawing, wide, false, budget, path).black > drawing.black_pixels || draw(drawing, narrow, false, budget, path).black < drawing.black_pixels)
        fail_at(path, last_line_number(source), "no brush scale between 0.5 and 2 leaves " + std::to_string(drawing.black_pixels) + " black pixels");
    for (int i = 0; i < 30; ++i) {
        const double middle = 0.5 * (narrow + wide);
        if (draw(drawing, middle, false, budget, path).black > drawing.black_pixels) narrow = middle; else wide = middle;
    }
    Raster raster = draw(drawing, wide, true, budget, path);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < raster.pixels.size(); ++i)
        if (raster.pixels[i]) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return raster.coverage[a] < raster.coverage[b]; });
    for (std::size_t k = 0; raster.black < drawing.black_pixels; ++k, ++raster.black) raster.pixels[order[k]] = 0;

    const int w = drawing.width, h = drawing.height;
    std::array<int, 64> uses{};
    for (std::uint8_t v : raster.pixels) ++uses[v];
    std::string missing;
    for (int v = 0; v < 64; ++v)
        if (uses[static_cast<std::size_t>(v)] == 0) missing += (missing.empty() ? "" : ", ") + std::to_string(v);
    if (!missing.empty())
        fail_at(path, last_line_number(source), "values " + missing + " do not occur in the logo; every value 0-63 must (adjust the light or the streaks)");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!raster.pixels[static_cast<std::size_t>(y * w + x)]) continue;
            bool neighbour = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h && raster.pixels[static_cast<std::size_t>(ny * w + nx)])
                        neighbour = true;
                }
            if (!neighbour)
                fail_at(path, last_line_number(source), "a stray pixel stands alone at column " + std::to_string(x) + ", row " + std::to_string(y));
        }
    if (brush_scale) *brush_scale = wide;
    return raster.pixels;
}

}  // namespace gloamwick::tools
