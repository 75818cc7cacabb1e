#include "lumikarten/eval/t_test_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "lumikarten/eval/histogram.h"
#include "lumikarten/eval/roi_t_test.h"

namespace {

constexpr int kCloseButton = 1;
constexpr int kPairedBox = 1217;
constexpr int kFirstList = 1130;
constexpr int kSecondList = 1131;
constexpr int kRunButton = 1218;
constexpr int kResultText = 1219;

// The ROI number of an entry rides along with its text.
int chosenRoi(const QListWidget* list) {
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    return chosen.isEmpty() ? 0 : chosen.front()->data(Qt::UserRole).toInt();
}

}  // namespace

TTestWindow::TTestWindow(const Histogram& histogram, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), histogram_(histogram), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Lumikarten - t-Test"));
    buildControls();
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
}

QString TTestWindow::startText() {
    return QStringLiteral("\n\n\n\nZum Starten\nROIs auswählen und Schaltfläche drücken");
}

void TTestWindow::buildControls() {
    const DialogUnits units;
    setFixedSize(units.size(302, 170));

    auto* close = withControlId(new QPushButton(QStringLiteral(" Schließen"), this), kCloseButton);
    units.place(close, 245, 5, 50, 14);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* paired = withControlId(new QCheckBox(QStringLiteral("Paired t-Test"), this), kPairedBox);
    units.place(paired, 10, 15, 80, 10);
    paired->setEnabled(false);

    auto list = [&](int id, const QString& caption, int x) {
        auto* label = new QLabel(caption, this);
        units.place(label, x + (id == kFirstList ? 5 : 0), 45, 50, 8);
        auto* box = withControlId(new QListWidget(this), id);
        box->setSelectionMode(QAbstractItemView::SingleSelection);
        for (int roi = 1; roi <= kHistogramRoiCount; ++roi) {
            auto* item = new QListWidgetItem(QStringLiteral("ROI %1").arg(roi), box);
            item->setData(Qt::UserRole, roi);
        }
        box->setSortingEnabled(true);
        units.place(box, x, 55, 50, 110);
        return box;
    };
    firstList_ = list(kFirstList, QStringLiteral("Vergleiche"), 5);
    secondList_ = list(kSecondList, QStringLiteral("mit"), 65);

    auto* run = withControlId(new QPushButton(QStringLiteral("t-Test ausführen"), this), kRunButton);
    units.place(run, 120, 100, 60, 15);
    connect(run, &QPushButton::clicked, this, [this] { runTest(); });

    auto* results = new QGroupBox(QStringLiteral("Ergebnisse"), this);
    units.place(results, 185, 50, 110, 115);
    results->lower();
    resultText_ = withControlId(new QLabel(startText(), this), kResultText);
    resultText_->setTextFormat(Qt::PlainText);
    resultText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    resultText_->setWordWrap(true);
    units.place(resultText_, 190, 65, 100, 95);
}

void TTestWindow::runTest() {
    const int first = chosenRoi(firstList_);
    const int second = chosenRoi(secondList_);
    if (first == 0 || second == 0) {
        dialogs_.inform(this, QStringLiteral("Lumikarten"),
                        QStringLiteral("Bitte zwei ROIs auswählen."));
        return;
    }
    resultText_->setText(QString::fromStdString(roiTTestText(histogram_, first, second)));
}
