// ImageAssignmentDialog, the modal dialog "Bild zuordnen" that follows
// "Bild(er) laden" in the main window: all frames of the chosen camera file
// (SPE or TIFF stack) go to one dose group's measurement timeline ("OK") or
// normalisation timeline ("Normierung"), with the exposure and readout noise
// the user gives; each new image gets its tile. "Abbrechen" assigns nothing. The configuration
// changes only when the dialog closes through "OK" or "Normierung", and then
// by all frames at once (image_assignment.h).
//
// Opening can fail (a file the reader refuses, or whose header claims more
// frames than it holds): open() then shows "Probleme beim Öffnen der Datei",
// with the reader's reason below it when the file could be opened, and
// returns null. A file without exposure time leaves the exposure field empty;
// the assignment is then refused while it stays empty.
//
// "Abschätzen" (1135) estimates the readout noise from the file's last frame
// through the window opener (the image viewer).
//
// Handlers follow two directions: the user chose a group or pressed a button
// → the timeline sums are taken or the assignment is made; filling the
// controls is guarded so that it fires no handler.
//
// Every control with a template id carries it as object name ("1021").
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "lumikarten/config/image_assignment.h"

class Configuration;
class ImageMatrix;
class QComboBox;
class QLineEdit;
class QPushButton;
class UserDialogs;
class WindowOpener;

class ImageAssignmentDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog for the SPE file at path, or null after the message
    // "Probleme beim Öffnen der Datei" when the file cannot be assigned.
    // opener: the messages and the readout-noise estimate.
    static std::unique_ptr<ImageAssignmentDialog> open(const QString& path,
                                                       Configuration& configuration,
                                                       WindowOpener& opener,
                                                       QWidget* parent = nullptr);
    ~ImageAssignmentDialog() override;

    const SpeFileSummary& file() const { return file_; }

private:
    ImageAssignmentDialog(SpeFileSummary file, Configuration& configuration, WindowOpener& opener,
                          QWidget* parent);
    void buildControls();
    void fillControls();
    void showGroup();  // the time offsets of the chosen group; "OK" once one is chosen

    // user changed a control -> dialog state / configuration
    void groupChosen(int index);
    void assign(AssignmentTarget target);  // "OK" and "Normierung"
    void estimateReadoutNoise();           // "Abschätzen"

    void showMessage(const char* text);

    SpeFileSummary file_;
    Configuration& configuration_;
    WindowOpener& opener_;
    UserDialogs& dialogs_;
    AssignmentRequest request_;  // the chosen group; the typed texts as the dialog opens
    bool filling_ = false;  // the controls are being filled

    QComboBox* groupBox_ = nullptr;                 // 1018
    QLineEdit* measurementOffsetEdit_ = nullptr;    // 1014
    QLineEdit* normalisationOffsetEdit_ = nullptr;  // 1015
    QLineEdit* exposureEdit_ = nullptr;             // 1016
    QLineEdit* readoutNoiseEdit_ = nullptr;         // 1021
    QPushButton* okButton_ = nullptr;               // 1
};
