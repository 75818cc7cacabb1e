#include "lumikarten/help/help_window.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Lumikarten - Hilfe"));
    setObjectName(QStringLiteral("helpWindow"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);

    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    back_ = button(QStringLiteral("Zurück"), QStringLiteral("back"));
    forward_ = button(QStringLiteral("Vorwärts"), QStringLiteral("forward"));
    QPushButton* home = button(QStringLiteral("Inhalt"), QStringLiteral("home"));
    buttons->addStretch(1);
    QPushButton* close = button(QStringLiteral("Schließen"), QStringLiteral("close"));
    layout->addLayout(buttons);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("browser"));
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);
    layout->addWidget(browser_);

    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(home, &QPushButton::clicked, browser_, &QTextBrowser::home);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);

    browser_->setSource(QUrl(QString::fromLatin1(kStartPage)));

    // 860 × 720, held to the free area of the screen.
    QSize size(860, 720);
    if (const QScreen* screen = parent ? parent->screen() : this->screen())
        size = size.boundedTo(screen->availableSize() - QSize(40, 80));
    resize(size);
}

void HelpWindow::showPage(const QString& page) {
    const QUrl url = page.contains(QLatin1Char(':'))
                         ? QUrl(page)
                         : QUrl(QString::fromLatin1(kStartPage)).resolved(QUrl(page));
    browser_->setSource(url);
}

HelpWindow* showHelp(QWidget* parent) {
    HelpWindow* window = parent ? parent->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly)
                                : nullptr;
    if (window == nullptr) window = new HelpWindow(parent);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
