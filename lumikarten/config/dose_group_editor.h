// DoseGroupEditor, the modal dialog "Dosisgruppen hinzufügen, ändern oder
// löschen" behind the main window's "Dosisgruppen editieren...": adds
// laboratory dose groups by their irradiation duration, changes the duration
// of a group and deletes groups. Every change goes into the Configuration at
// once; "Schließen" only closes. The natural-signal group is not listed.
//
// Handlers follow two directions: the user chose a list entry or pressed a
// button → the rules of dose_group_edit.h change the configuration; the
// configuration changed → rebuildList() fills the list anew and selects
// "<Neue Dosisgruppe>". A guard flag keeps the filling from firing the
// selection handler.
//
// Every control with a template id carries it as object name ("1003").
#pragma once

#include <QDialog>

class Configuration;
class QLineEdit;
class QListWidget;
class QPushButton;
class UserDialogs;

class DoseGroupEditor : public QDialog {
    Q_OBJECT
public:
    // dialogs: every message box goes through it.
    DoseGroupEditor(Configuration& configuration, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~DoseGroupEditor() override;

signals:
    // A group was deleted: the groups behind index moved one place down
    // (the main window adjusts its selected tile).
    void doseGroupDeleted(int index);

private:
    void buildControls();

    // user changed a control -> configuration
    void selectionChanged(int row);
    void enterValue();   // "Wert eintragen" / "Wert ändern", also the Enter key
    void deleteGroup();  // "Gruppe löschen"

    // configuration changed -> controls
    void rebuildList();
    void showSelection(int row);

    Configuration& configuration_;
    UserDialogs& dialogs_;
    bool filling_ = false;  // the list is being rebuilt

    QListWidget* list_ = nullptr;          // 1002
    QLineEdit* durationEdit_ = nullptr;    // 1003
    QPushButton* valueButton_ = nullptr;   // 3
    QPushButton* deleteButton_ = nullptr;  // 4
};
