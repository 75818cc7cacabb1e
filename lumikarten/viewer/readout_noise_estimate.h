// The readout-noise estimate of the image assignment ("Abschätzen"): the last
// frame of the SPE file being assigned is shown in the full image viewer, the
// user frames a dark region, and the mean of that rectangle is the camera's
// readout noise in counts. The dialog writes it with 4 significant digits
// into its readout-noise field; without a rectangle the field stays as it was.
#pragma once

#include <QString>
#include <optional>

#include "common/modal_prompt.h"
#include "lumikarten/image/rendering.h"

class ImageMatrix;
class QWidget;
class UserDialogs;

// The part after reading: shows frame (named "AR-Bild") in the full viewer,
// modally through prompt, and returns the mean of the rectangle last selected
// there, or nothing when none was selected.
std::optional<double> readoutNoiseFromViewer(ImageMatrix& frame, UserDialogs& dialogs,
                                             const ModalPrompt& prompt, QWidget* parent,
                                             ScreenFormat screenFormat = {});

// The whole estimate: reads frame frameCount − 1 of the file at path into the
// image "AR-Bild", then readoutNoiseFromViewer. A frame that cannot be read
// gives the message "Probleme beim Öffnen der Datei" (caption "Lumikarten!")
// and nothing.
std::optional<double> estimateReadoutNoise(const QString& path, int frameCount,
                                           UserDialogs& dialogs, const ModalPrompt& prompt,
                                           QWidget* parent, ScreenFormat screenFormat = {});
