// Arithmetic of the mesh builder that must give the same bits with every compiler: sine and
// cosine from a fixed polynomial (only +, -, *, / and exact range reduction), and rounding to
// the nearest integer with halves rounded up. Library sin/cos are not used, so the output
// cannot depend on which libm or which constant folding a build picked.
#pragma once

namespace gloamwick::mesh_builder {

inline constexpr double pi = 3.14159265358979323846;

// Sine and cosine of an angle in degrees.
double sin_degrees(double degrees);
double cos_degrees(double degrees);

// floor(v + 0.5): halves round towards +infinity.
long round_half_up(double v);

}  // namespace gloamwick::mesh_builder
