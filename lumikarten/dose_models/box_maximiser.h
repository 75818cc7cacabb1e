// Maximisation of a smooth function of a few parameters inside a box
// lo ≤ x ≤ hi, for the minimum age model: a projected Newton method
// (Bertsekas 1982) on derivatives by finite differences. Parameters on a
// bound whose gradient points out of the box are held there; the others take
// a Newton step (Levenberg-damped where the Hessian is not negative definite)
// that is projected back into the box and shortened until it gains
// (Armijo's rule along the projection arc). Stops when a step gains less
// than 1e-14 relative and moves no parameter by more than 1e-6 of its
// difference step, when no step gains any more, or after 500 steps.
//
// The difference step of parameter j is steps[j]; next to a bound the
// stencils are one-sided so that the function is only called inside the box.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "lumikarten/dose_models/small_matrix.h"

using BoxFunction = std::function<double(const std::vector<double>&)>;

struct BoxProblem {
    BoxFunction f;
    std::vector<double> lo, hi, steps;
};

struct BoxMaximum {
    std::vector<double> x;
    double value = 0.0;
    int iterations = 0;
    bool converged = false;
};

BoxMaximum maximiseInBox(const BoxProblem& problem, std::vector<double> start);

// The central difference of a mixed second derivative: from the four
// corners f(x±a, y±b), or from two corners and the values the diagonal
// already took (two evaluations instead of four; the search uses it, the
// standard errors the four corners).
enum class MixedStencil { FourPoints, TwoPoints };

// Gradient and Hessian of f at x by finite differences over the parameters
// listed in which (central where the box leaves room, else one-sided).
void boxDerivatives(const BoxProblem& problem, const std::vector<double>& x, double fx,
                    const std::vector<std::size_t>& which, std::vector<double>& gradient,
                    SmallMatrix& hessian, MixedStencil mixed = MixedStencil::FourPoints);
