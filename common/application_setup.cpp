#include "common/application_setup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {
const QString kDialogFamily = QStringLiteral("MS Sans Serif");
}

QFont dialogFont() {
    QFont font(kDialogFamily);
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool setupApplication(QApplication& application) {
    QFont::insertSubstitution(kDialogFamily, QStringLiteral("Liberation Sans"));
    QApplication::setFont(dialogFont());

    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    // Owned by the application from here on, so it lives as long as the texts
    // it translates.
    translator->setParent(&application);
    QApplication::installTranslator(translator.release());
    return true;
}
