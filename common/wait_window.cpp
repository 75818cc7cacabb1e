#include "common/wait_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "common/control_id.h"
#include "common/dialog_units.h"

namespace {

constexpr int kTitleText = 1169;
constexpr int kProgressText = 1170;
constexpr int kRemainingText = 1172;
constexpr int kProgressBar = 1167;
constexpr int kCancelButton = 1171;

}  // namespace

WaitWindow::WaitWindow(std::shared_ptr<ProgressState> state, QWidget* owner)
    : QDialog(owner), state_(std::move(state)) {
    buildControls();
    timer_.setInterval(kTimerPeriodMs);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    refresh();
}

WaitWindow::WaitWindow(const QString& title, const QString& progressText, bool withoutProgress,
                       QWidget* owner)
    : WaitWindow(std::make_shared<ProgressState>(title.toStdString(), progressText.toStdString(),
                                                 withoutProgress),
                 owner) {}

WaitWindow::~WaitWindow() = default;

void WaitWindow::buildControls() {
    setWindowTitle(QString::fromUtf8(kCaption));
    // A caption bar without system menu and close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    const DialogUnits units;
    auto line = [&](int id, int x, int y, int width) {
        auto* label = withControlId(new QLabel(this), id);
        label->setTextFormat(Qt::PlainText);
        units.place(label, x, y, width, 11);
        return label;
    };
    if (state_->withoutProgress()) {
        titleText_ = line(kTitleText, 7, 7, 153);
        progressText_ = line(kProgressText, 7, 17, 153);
        remainingText_ = line(kRemainingText, 5, 25, 155);
        setFixedSize(units.size(172, 50));
        return;
    }
    titleText_ = line(kTitleText, 7, 7, 172);
    progressText_ = line(kProgressText, 7, 17, 172);
    remainingText_ = line(kRemainingText, 5, 30, 172);
    progressBar_ = withControlId(new QProgressBar(this), kProgressBar);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    units.place(progressBar_, 5, 50, 172, 14);
    cancelButton_ = withControlId(new QPushButton(QStringLiteral("Abbrechen"), this), kCancelButton);
    units.place(cancelButton_, 65, 70, 50, 14);
    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { state_->cancelRequested.store(1); });
    setFixedSize(units.size(187, 87));
}

void WaitWindow::refresh() {
    titleText_->setText(QString::fromStdString(state_->title()));
    progressText_->setText(QString::fromStdString(state_->progressText()));
    if (!state_->withoutProgress()) {
        remainingText_->setText(QString::fromStdString(state_->remainingText()));
        // The bar shows whole percents, truncated.
        progressBar_->setValue(static_cast<int>(state_->progress.load()));
    }
    widenForTexts();
}

void WaitWindow::widenForTexts() {
    // A line longer than the template's field (e.g. "Filtern der berechneten
    // Daten und Fehlerberechnung") widens its field and the window instead of
    // being cut off; the window never shrinks while open.
    int windowWidth = width();
    for (QLabel* line : {titleText_, progressText_, remainingText_}) {
        const int textWidth = line->fontMetrics().horizontalAdvance(line->text());
        if (textWidth <= line->width()) continue;
        line->resize(textWidth, line->height());
        windowWidth = std::max(windowWidth, 2 * line->x() + textWidth);
    }
    if (windowWidth > width()) setFixedWidth(windowWidth);
}

void WaitWindow::openWindow() {
    refresh();
    open_ = true;
    show();
    timer_.start();
}

void WaitWindow::paintNow() {
    refresh();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

void WaitWindow::closeWindow() {
    timer_.stop();
    open_ = false;
    hide();
}

void WaitWindow::tick() {
    if (state_->finished.load() == 1 || state_->cancelRequested.load() == 1) {
        closeWindow();
        return;
    }
    refresh();
}

void WaitWindow::reject() {
    // Escape: the window closes only when its calculation has ended or was cancelled.
}

void WaitWindow::closeEvent(QCloseEvent* event) {
    // Only closeWindow() closes it; a close request of the window system is ignored.
    if (open_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
