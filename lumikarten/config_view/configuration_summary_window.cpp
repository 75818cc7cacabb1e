#include "lumikarten/config_view/configuration_summary_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "lumikarten/config_view/configuration_summary.h"

ConfigurationSummaryWindow::ConfigurationSummaryWindow(const Configuration& configuration,
                                                       const QString& filePath, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Lumikarten - Konfiguration"));
    auto* layout = new QVBoxLayout(this);
    textView_ = new QPlainTextEdit(this);
    textView_->setObjectName(QStringLiteral("summary"));
    textView_->setReadOnly(true);
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setPlainText(
        QString::fromStdString(configurationSummary(configuration, filePath.toStdString())));
    layout->addWidget(textView_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("Kopieren"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copy"));
    copy->setAutoDefault(false);
    QPushButton* close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    connect(copy, &QPushButton::clicked, this, [this] { copyText(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // 960 × 600, held to the free area of the screen.
    QSize size(960, 600);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(40, 80));
    resize(size);
}

QString ConfigurationSummaryWindow::text() const {
    return textView_->toPlainText();
}

void ConfigurationSummaryWindow::copyText() const {
    QGuiApplication::clipboard()->setText(text());
}
