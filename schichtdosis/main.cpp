// Schichtdosis: depth profiles of dose and OSL signal in a translucent layer.
#include <QApplication>

#include "common/application_setup.h"
#include "common/user_dialogs.h"
#include "schichtdosis/about_box.h"
#include "schichtdosis/depth_model_window.h"
#include "schichtdosis/qt_settings_store.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Schichtdosis"));
    setupApplication(application);
    QApplication::setWindowIcon(programIcon());

    QtUserDialogs dialogs;
    QtSettingsStore memory;  // the window's controls from the last run
    DepthModelWindow window(dialogs, &memory);
    window.exec();
    return 0;
}
