// The edit fields of the depth-model window read as numbers, and the short
// German texts the window shows in place of what cannot be drawn or is no
// number. Qt-free, so that the rules are tested without a window.
//
// Typed numbers take a decimal comma like a decimal point ("0,5" is 0.5); a
// text that holds no number ("abc", "inf") reads as 0. A plot has a scale only
// when its extent and its maximum are finite and greater than 0; otherwise the
// plot stays empty and one line names the field at fault.
#pragma once

#include <string>
#include <string_view>

// The number typed into an edit field, in single precision. Values beyond the
// range of float become +-infinity (never an undefined conversion).
float typedFloat(std::string_view text);

// Whether the text begins with a number at all (blanks and a sign allowed
// before it); a text without one reads as 0.
bool holdsTypedNumber(std::string_view text);

// The rule both plots draw by: finite and greater than 0.
bool usablePlotScale(float value);

// Empty when the depth plot can be drawn with this layer and maximum;
// otherwise the line shown in the empty plot. The edges are the texts of
// "Oberkante [mm]:" and "Unterkante [mm]:", read with typedFloat; maximum is
// the plot maximum in use and maximumText the text of "Maximum Plotachse:".
std::string depthPlotFault(std::string_view upperEdgeText, std::string_view lowerEdgeText,
                           float maximum, std::string_view maximumText);

// The same for the time plot: the text of "Max. Zeitachse:", the intensity
// maximum in use and the text of "Max. Intensität:".
std::string timePlotFault(std::string_view timeAxisText, float maximum,
                          std::string_view maximumText);

// A result as the window shows it: formatSignificant with the digits, and for
// a value that is no number a German word ("nicht bestimmbar" for 0 / 0,
// "unendlich" and "minus unendlich" for the infinities).
std::string resultText(double value, int digits);
