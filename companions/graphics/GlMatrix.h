#pragma once
// 4 x 4 matrices for OpenGL ES, column-major as glUniformMatrix4fv takes them: the product and
// the perspective projection of the companions' 3D scenes (the graphics benchmark and the stress
// test).
#include <array>
#include <cmath>
#include <cstddef>

namespace tessel::gl {

using Matrix = std::array<float, 16>;

/// The index of an element of a column-major matrix.
constexpr std::size_t Cell(int column, int row) {
    return static_cast<std::size_t>(column) * 4 + static_cast<std::size_t>(row);
}

/// a × b.
inline Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix result{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[Cell(k, row)] * b[Cell(column, k)];
            result[Cell(column, row)] = sum;
        }
    }
    return result;
}

/// The projection of a camera at the origin looking down -z (as gluPerspective).
inline Matrix Perspective(float fieldOfView, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(fieldOfView / 2.0f);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[11] = -1.0f;
    m[14] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

}  // namespace tessel::gl
