#include "lumikarten/dose_models/dose_model_window.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "common/atomic_file.h"
#include "common/filling_guard.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "common/wait_window.h"
#include "lumikarten/dose_models/dose_model_plots.h"

namespace {

const QString kCaption = QStringLiteral("Dosismodelle");
const QString kRunTitle = QStringLiteral("Berechnung der Dosismodelle");
const QString kOutOfMemoryText =
    QStringLiteral("Für die Berechnung der Dosismodelle reicht der Speicher nicht aus.");

}  // namespace

// The radial plot or the density estimate of the state, drawn as the
// exported picture is.
class DoseModelWindow::PlotView : public QWidget {
public:
    PlotView(const DoseModelState& state, QWidget* parent) : QWidget(parent), state_(state) {
        setObjectName(QStringLiteral("plot"));
        setMinimumSize(560, 420);
    }

    void paint(QPainter& painter, const QRect& area) const {
        const std::string count = std::to_string(state_.sample().size()) + " Dosen";
        if (state_.plotKind() == DosePlotKind::Radial) {
            drawRadialPlot(painter, area, state_.radial(), state_.markers(),
                           "Radialdiagramm – " + count);
        } else {
            const DensityCurve& curve = state_.density();
            drawDensityPlot(painter, area, curve, state_.doses(), state_.markers(),
                            "Kerndichteschätzung – " + std::to_string(curve.n) + " Dosen");
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        paint(painter, rect());
    }

private:
    const DoseModelState& state_;
};

DoseModelWindow::DoseModelWindow(DoseModelState state, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), state_(std::move(state)), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Lumikarten - Dosismodelle"));
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);

    auto* source =
        new QLabel(QStringLiteral("Verteilung: ") + QString::fromStdString(state_.countText()));
    source->setObjectName(QStringLiteral("source"));
    layout->addWidget(source);
    if (!state_.noteText().empty()) {
        auto* note = new QLabel(QString::fromStdString(state_.noteText()));
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #a02020"));
        layout->addWidget(note);
    }

    auto* settings = new QHBoxLayout;
    settings->addWidget(new QLabel(QStringLiteral("σ_b:")));
    sigmaEdit_ = new QLineEdit;
    sigmaEdit_->setObjectName(QStringLiteral("sigmaB"));
    sigmaEdit_->setFixedWidth(60);
    settings->addWidget(sigmaEdit_);
    settings->addSpacing(12);
    settings->addWidget(new QLabel(QStringLiteral("Minimalaltersmodell:")));
    mamList_ = new QComboBox;
    mamList_->setObjectName(QStringLiteral("mam"));
    mamList_->addItems({QStringLiteral("3 Parameter"), QStringLiteral("4 Parameter")});
    settings->addWidget(mamList_);
    settings->addSpacing(12);
    settings->addWidget(new QLabel(QStringLiteral("Mischungsmodell:")));
    mixtureList_ = new QComboBox;
    mixtureList_->setObjectName(QStringLiteral("fmm"));
    mixtureList_->addItem(QStringLiteral("k nach BIC"));
    for (int k = 1; k <= kMaximumMixtureComponents; ++k)
        mixtureList_->addItem(QStringLiteral("k = %1").arg(k));
    settings->addWidget(mixtureList_);
    auto* compute = computeButton_ = new QPushButton(QStringLiteral("Berechnen"));
    compute->setObjectName(QStringLiteral("compute"));
    compute->setAutoDefault(false);
    settings->addSpacing(12);
    settings->addWidget(compute);
    settings->addStretch();
    layout->addLayout(settings);

    auto* body = new QHBoxLayout;
    results_ = new QPlainTextEdit;
    results_->setObjectName(QStringLiteral("results"));
    results_->setReadOnly(true);
    results_->setFixedWidth(380);
    body->addWidget(results_);
    auto* plotColumn = new QVBoxLayout;
    plotList_ = new QComboBox;
    plotList_->setObjectName(QStringLiteral("plotKind"));
    plotList_->addItems({QStringLiteral("Radialdiagramm"), QStringLiteral("Kerndichteschätzung")});
    plotColumn->addWidget(plotList_, 0, Qt::AlignLeft);
    plot_ = new PlotView(state_, client);
    plotColumn->addWidget(plot_, 1);
    body->addLayout(plotColumn, 1);
    layout->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    auto* exportText = new QPushButton(QStringLiteral("Ergebnisse exportieren..."));
    exportText->setObjectName(QStringLiteral("exportResults"));
    auto* exportImage = new QPushButton(QStringLiteral("Bild exportieren..."));
    exportImage->setObjectName(QStringLiteral("exportPicture"));
    auto* close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("close"));
    for (QPushButton* b : {exportText, exportImage, close}) b->setAutoDefault(false);
    buttons->addWidget(exportText);
    buttons->addWidget(exportImage);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    client->resize(980, 620);
    new ScreenFit(*this, client);

    {
        const FillingGuard filling(filling_);
        sigmaEdit_->setText(QString::fromStdString(germanNumber(state_.sigmaB())));
    }
    connect(compute, &QPushButton::clicked, this, [this] { onCompute(); });
    connect(mamList_, &QComboBox::currentIndexChanged, this, [this](int i) { onMamChosen(i); });
    connect(mixtureList_, &QComboBox::currentIndexChanged, this,
            [this](int i) { onMixtureChosen(i); });
    connect(plotList_, &QComboBox::currentIndexChanged, this, [this](int i) { onPlotChosen(i); });
    connect(exportText, &QPushButton::clicked, this, [this] { exportResults(); });
    connect(exportImage, &QPushButton::clicked, this, [this] { exportPicture(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    if (state_.sample().size() > kBackgroundDoses) {
        // On the worker once the window's event loop runs, so that the
        // progress window opens over this one.
        QTimer::singleShot(0, this, [this] { startComputation(); });
    } else {
        state_.compute();
    }
    showResults();
}

DoseModelWindow::~DoseModelWindow() = default;

void DoseModelWindow::onCompute() {
    if (run_.active()) return;
    const std::string problem = state_.setSigmaBText(sigmaEdit_->text().toStdString());
    if (!problem.empty()) {
        dialogs_.inform(this, kCaption, QString::fromStdString(problem));
        return;
    }
    if (alwaysInBackground_ || state_.sample().size() > kBackgroundDoses) {
        startComputation();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    state_.compute();
    QApplication::restoreOverrideCursor();
    showResults();
}

void DoseModelWindow::startComputation() {
    if (run_.active()) return;
    run_.prepare(kRunTitle);
    if (adjustRun_) adjustRun_(*run_.progress());
    pending_ = std::make_shared<DoseModelResults>();
    // The worker holds its own references: the job's copy of the doses, the
    // results and the progress state outlive the window if they must.
    run_.start(this, [job = state_.job(), results = pending_, progress = run_.progress()] {
        ModelRun modelRun;
        modelRun.cancel = &progress->cancelRequested;
        const bool done = job.run(modelRun, *results, [&](double share, const char* what) {
            progress->setProgressText(what);
            progress->progress.store(float(100.0 * share));
        });
        if (done) progress->finished.store(1);
        return done;
    });
    showRunning(true);
}

void DoseModelWindow::calculationEnded(CalculationRun::End end) {
    switch (end) {
        case CalculationRun::End::Finished:
            state_.takeResults(std::move(*pending_));
            break;
        case CalculationRun::End::Failed:
            dialogs_.inform(this, kCaption, kOutOfMemoryText);
            break;
        case CalculationRun::End::Stopped:
            break;
    }
    pending_.reset();
    if (WaitWindow* wait = run_.waitWindow()) wait->closeWindow();
    // Cancelled or failed: the settings go back to those of the results shown.
    {
        const FillingGuard filling(filling_);
        state_.restoreComputedSettings();
        sigmaEdit_->setText(QString::fromStdString(germanNumber(state_.computedSigmaB())));
        mamList_->setCurrentIndex(state_.computedMamParameters() == 4 ? 1 : 0);
    }
    showRunning(false);
    showResults();
}

void DoseModelWindow::showRunning(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{computeButton_, sigmaEdit_, mamList_})
        control->setEnabled(!running);
    if (running && !state_.computed())
        results_->setPlainText(QStringLiteral("Die Modelle werden berechnet..."));
}

void DoseModelWindow::onMamChosen(int index) {
    if (filling_) return;
    state_.setMamParameters(index == 1 ? 4 : 3);
    onCompute();
}

void DoseModelWindow::onMixtureChosen(int index) {
    if (filling_) return;
    state_.setMixtureComponents(index);
    showResults();
}

void DoseModelWindow::onPlotChosen(int index) {
    if (filling_) return;
    state_.setPlotKind(index == 1 ? DosePlotKind::Density : DosePlotKind::Radial);
    plot_->update();
}

void DoseModelWindow::exportResults() {
    FileDialogOptions options;
    options.caption = QStringLiteral("Ergebnisse exportieren");
    options.fileName = QStringLiteral("dosismodelle.txt");
    options.filter = QStringLiteral("Text-Dateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*||");
    options.defaultExtension = QStringLiteral("txt");
    const QString path = askSaveFileName(dialogs_, this, options);
    if (path.isEmpty()) return;
    AtomicFile file;
    if (!file.open(path.toStdString()) || !file.write(state_.exportText()) || !file.commit())
        dialogs_.inform(this, kCaption,
                        QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(path));
}

void DoseModelWindow::exportPicture() {
    FileDialogOptions options;
    options.caption = QStringLiteral("Bild exportieren");
    options.fileName = state_.plotKind() == DosePlotKind::Radial ? QStringLiteral("radial.png")
                                                                 : QStringLiteral("dichte.png");
    options.filter = QStringLiteral("PNG-Bilder (*.png)|*.png||");
    options.defaultExtension = QStringLiteral("png");
    const QString path = askSaveFileName(dialogs_, this, options);
    if (path.isEmpty()) return;
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        plot_->paint(painter, picture.rect());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AtomicFile file;
    if (!picture.save(&buffer, "PNG") || !file.open(path.toStdString()) ||
        !file.write(std::string(bytes.constData(), std::size_t(bytes.size()))) || !file.commit())
        dialogs_.inform(this, kCaption,
                        QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(path));
}

void DoseModelWindow::showResults() {
    results_->setPlainText(QString::fromStdString(state_.resultText()));
    plot_->update();
}
