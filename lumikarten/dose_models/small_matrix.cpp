#include "lumikarten/dose_models/small_matrix.h"

#include <cmath>
#include <utility>

bool choleskyFactor(SmallMatrix& a, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0.0) || !std::isfinite(d)) return false;
        const double l = std::sqrt(d);
        a[j * n + j] = l;
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / l;
        }
        for (std::size_t i = 0; i < j; ++i) a[i * n + j] = 0.0;
    }
    return true;
}

void choleskySolve(const SmallMatrix& factor, std::size_t n, std::vector<double>& b) {
    for (std::size_t i = 0; i < n; ++i) {
        double s = b[i];
        for (std::size_t k = 0; k < i; ++k) s -= factor[i * n + k] * b[k];
        b[i] = s / factor[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t k = i + 1; k < n; ++k) s -= factor[k * n + i] * b[k];
        b[i] = s / factor[i * n + i];
    }
}

bool invertPositiveDefinite(const SmallMatrix& a, std::size_t n, SmallMatrix& inverse) {
    SmallMatrix factor = a;
    if (!choleskyFactor(factor, n)) return false;
    SmallMatrix result(n * n);
    std::vector<double> column(n);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < n; ++i) column[i] = i == j ? 1.0 : 0.0;
        choleskySolve(factor, n, column);
        for (std::size_t i = 0; i < n; ++i) result[i * n + j] = column[i];
    }
    inverse = std::move(result);
    return true;
}
