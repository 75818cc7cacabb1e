// The depth-profile export ("Exportieren"): ten header lines with the
// parameters, a column line and one line of 14 fields per depth point.
#pragma once

#include <string>

class DepthModel;

// The parameters the window holds when it exports; written in the header.
struct ProfileExportHeader {
    float extinctionCoefficient = 0.0f;  // mu
    float halfValueDepth = 0.0f;         // h
    float transmission = 0.0f;           // tau
    float externalDoseRateRatio = 0.0f;  // e
    float upperEdge = 0.0f;
    float lowerEdge = 0.0f;
};

// The header values of the model's last computation.
ProfileExportHeader profileHeaderOf(const DepthModel& model);

// The whole file as UTF-8 text, every line ended by "\n".
std::string profileExportText(const DepthModel& model, const ProfileExportHeader& header);

// Writes the export to path (Windows-1252). False, and nothing changed at
// path, when the file cannot be created or written.
bool writeProfileExport(const std::string& path, const DepthModel& model,
                        const ProfileExportHeader& header);
