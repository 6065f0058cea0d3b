// Sine and cosine by reduction to a quarter turn and a Taylor polynomial of degree 17, whose
// error on [-45, 45] degrees is far below one unit in the last place of a coordinate of a few
// hundred units; every operation is a correctly rounded IEEE operation, so the bits are fixed.
#include "exact_math.h"

#include "modelling.h"

#include <cmath>

namespace gloamwick::mesh_builder {
namespace {

// Sine of x radians for |x| <= pi/4.
double sin_series(double x) {
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 8; ++k) {
        term = -term * x2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

// Cosine of x radians for |x| <= pi/4.
double cos_series(double x) {
    const double x2 = x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 8; ++k) {
        term = -term * x2 / static_cast<double>((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

double sin_degrees(double degrees) {
    if (!std::isfinite(degrees)) throw tools::SourceFault{"", 0, "an angle grows beyond any number"};
    // Reduce to [0, 360), then to the octant; multiples of 90 degrees come out exact.
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    const long quadrant = static_cast<long>(std::floor(d / 90.0));
    double rest = d - 90.0 * static_cast<double>(quadrant);  // [0, 90)
    double value;
    if (rest <= 45.0) {
        value = sin_series(rest * (pi / 180.0));
        if (quadrant % 2 == 1) value = cos_series(rest * (pi / 180.0));
    } else {
        const double complement = (90.0 - rest) * (pi / 180.0);
        value = cos_series(complement);
        if (quadrant % 2 == 1) value = sin_series(complement);
    }
    // quadrant 0: sin r; 1: cos r; 2: -sin r; 3: -cos r
    return quadrant >= 2 ? -value : value;
}

double cos_degrees(double degrees) { return sin_degrees(degrees + 90.0); }

long round_half_up(double v) { return static_cast<long>(std::floor(v + 0.5)); }

}  // namespace gloamwick::mesh_builder
