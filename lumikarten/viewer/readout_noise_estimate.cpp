#include "lumikarten/viewer/readout_noise_estimate.h"

#include <QFile>

#include "common/user_dialogs.h"
#include "lumikarten/image/image_file.h"
#include "lumikarten/viewer/viewer_window.h"

namespace {
constexpr const char* kFrameName = "AR-Bild";
}

std::optional<double> readoutNoiseFromViewer(ImageMatrix& frame, UserDialogs& dialogs,
                                             const ModalPrompt& prompt, QWidget* parent,
                                             ScreenFormat screenFormat) {
    const std::optional<SelectionStatistics> selected =
        showFullViewer(frame, dialogs, prompt, parent, screenFormat);
    if (!selected) return std::nullopt;
    return selected->mean;
}

std::optional<double> estimateReadoutNoise(const QString& path, int frameCount,
                                           UserDialogs& dialogs, const ModalPrompt& prompt,
                                           QWidget* parent, ScreenFormat screenFormat) {
    ImageMatrix frame(kFrameName);
    const ImageFileOpening opening = openImageFile(QFile::encodeName(path).toStdString());
    if (!opening.file ||
        opening.file->readFrame(frameCount - 1, frame, kFrameName) != ImageFileError::None) {
        dialogs.inform(parent, QStringLiteral("Lumikarten!"),
                       QStringLiteral("Probleme beim Öffnen der Datei"));
        return std::nullopt;
    }
    return readoutNoiseFromViewer(frame, dialogs, prompt, parent, screenFormat);
}
