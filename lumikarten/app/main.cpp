// Lumikarten: equivalent-dose maps from the OSL images of one sample.
//   Lumikarten [FILE.lkd]   opens the main window, with that configuration loaded
#include <QApplication>

#include "common/application_setup.h"
#include "common/user_dialogs.h"
#include "lumikarten/app/about_box.h"
#include "lumikarten/app/main_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumikarten"));
    setupApplication(application);
    QApplication::setWindowIcon(programIcon());

    QtUserDialogs dialogs;
    MainWindow window(dialogs);
    // The window first, so that a long load shows its progress over it and a
    // refused file its message in front of it.
    window.show();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) window.loadFile(arguments.at(1));
    window.exec();
    return 0;
}
