// Small dense symmetric matrices for the age models' optimisers and
// standard errors (at most a few parameters): Cholesky factorisation,
// solution and inverse. Row-major, n × n in a std::vector<double>.
#pragma once

#include <cstddef>
#include <vector>

using SmallMatrix = std::vector<double>;

// Factorises a symmetric positive definite matrix in place into its lower
// Cholesky factor. False when it is not positive definite (or not finite).
bool choleskyFactor(SmallMatrix& a, std::size_t n);

// Solves L Lᵀ x = b with the factor of choleskyFactor; b becomes x.
void choleskySolve(const SmallMatrix& factor, std::size_t n, std::vector<double>& b);

// The inverse of a symmetric positive definite matrix; false (inverse
// unchanged) when it is not positive definite.
bool invertPositiveDefinite(const SmallMatrix& a, std::size_t n, SmallMatrix& inverse);
