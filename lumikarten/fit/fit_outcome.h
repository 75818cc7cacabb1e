// What a fitter's outcome means to the user: the German reason of a failure
// code of LmFitter (lm_fitter.h), for the windows that show fit results.
#pragma once

#include <cstdint>
#include <string>

// The reason of a failed fit, in German: "Matrix singulär" for a singular
// system in a step of the iteration (-289, -290, -545, -546), "Kovarianzmatrix
// singulär" (-801, -802), "keine Konvergenz" (-4096), "Modell oder Startwerte
// ungültig" (-1), and "Fehlercode <code>" for any other negative code. Empty
// for an outcome >= 0 (the iterations of a successful fit).
std::string fitFailureReason(std::int32_t outcome);
