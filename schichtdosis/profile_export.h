// The depth-profile export ("Exportieren"): ten header lines with the
// parameters, a column line and one line of 14 fields per depth point. After
// the 400 rows follow comment lines starting with "# ": the parameters the
// header has no line for (evaluation interval, rate 1, scaling of the
// integrals, transparency correction), so that readers of the columns that
// stop after 400 rows or skip "#" lines read the file as before.
#pragma once

#include <string>
#include <vector>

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

// The comment lines after the rows (each starting with "# ", no line feed):
// the model parameters a row does not show.
std::vector<std::string> profileParameterLines(const DepthModel& model);

// The start of every sentence that refuses the export.
inline const std::string kProfileNotExported = "Der Tiefenverlauf wird nicht exportiert: ";

// Why the model's last profile cannot be exported: a German sentence naming
// the field or the column at fault when a cell would be no finite number;
// empty when every cell is a number.
std::string profileExportProblem(const DepthModel& model);

// The whole file as UTF-8 text, every line ended by "\n".
std::string profileExportText(const DepthModel& model, const ProfileExportHeader& header);

// Writes the export to path (Windows-1252). False, and nothing changed at
// path, when the file cannot be created or written. Callers check
// profileExportProblem first: this writes whatever the cells hold.
bool writeProfileExport(const std::string& path, const DepthModel& model,
                        const ProfileExportHeader& header);
