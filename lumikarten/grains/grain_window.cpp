#include "lumikarten/grains/grain_window.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <algorithm>
#include <atomic>
#include <functional>
#include <new>

#include "common/filling_guard.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "common/wait_window.h"
#include "lumikarten/eval/pixel_info_panel.h"
#include "lumikarten/grains/grain_picture.h"
#include "lumikarten/opener/window_opener.h"

namespace {

const QString kMessageCaption = QStringLiteral("Lumikarten");
const QString kLoseEditsQuestion = QStringLiteral(
    "Die von Hand entfernten und zusammengeführten Körner gehen bei einer neuen Suche "
    "verloren.\nKörner neu suchen?");
const QString kRunTitle = QStringLiteral("Körner suchen und Wachstumskurven anpassen");

constexpr QSize kClientSize(1330, 716);
constexpr QRect kPictureArea(10, 152, 560, 554);
constexpr QPoint kCurvePlace(585, 292);
constexpr int kPollMs = 50;
constexpr qint64 kNoticeAfterMs = 500;

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// One run of the worker: its result, and whether it is there.
struct GrainWindow::Run {
    GrainSearchResult result;
    std::atomic<bool> done{false};
};

// The searched image with the grains' outlines at an integer scale, the
// selected grains' outlines in red on top; a click reports the image pixel.
class GrainWindow::PictureView : public QWidget {
public:
    explicit PictureView(GrainWindow& window) : QWidget(nullptr), window_(window) {
        setObjectName(QStringLiteral("grainPicture"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(0, 0, window_.base_);
        const std::vector<std::int32_t>& selected = window_.session_.selected();
        drawGrainOutlines(painter, window_.session_.map(), window_.scale_, selected,
                          QColor(255, 40, 40));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QPoint at = event->position().toPoint();
        window_.onPictureClicked(QPoint(at.x() / window_.scale_, at.y() / window_.scale_),
                                 (event->modifiers() & Qt::ControlModifier) != 0);
    }

private:
    GrainWindow& window_;
};

// The grain table as the session orders and writes it.
class GrainWindow::TableModel : public QAbstractTableModel {
public:
    TableModel(GrainSession& session, QObject* parent)
        : QAbstractTableModel(parent), session_(session) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : session_.rowCount();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : kGrainColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole)
            return fromUtf8(session_.cell(index.row(), static_cast<GrainColumn>(index.column())));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= kGrainColumnCount)
            return QAbstractTableModel::headerData(section, orientation, role);
        return fromUtf8(GrainSession::columnTitles()[std::size_t(section)]);
    }
    void sort(int column, Qt::SortOrder order) override {
        if (column < 0 || column >= kGrainColumnCount) return;
        emit layoutAboutToBeChanged();
        session_.sortBy(static_cast<GrainColumn>(column), order == Qt::DescendingOrder);
        emit layoutChanged();
        if (afterSort) afterSort();
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

    // The selection follows the grains, not the rows.
    std::function<void()> afterSort;

private:
    GrainSession& session_;
};

GrainWindow::GrainWindow(const Configuration& configuration, GrowthEvaluation& evaluation,
                         WindowOpener& opener, QWidget* parent)
    : QDialog(parent),
      session_(configuration, evaluation),
      opener_(opener),
      dialogs_(opener.dialogs()) {
    setWindowTitle(QString::fromUtf8(kCaption));
    pollTimer_.setInterval(kPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, [this] { pollSearch(); });
    buildControls();
    fillControls();
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
    showResult();
    startSearch();
}

GrainWindow::~GrainWindow() {
    pollTimer_.stop();
    worker_.join();  // the worker reads the configuration's images
}

QWidget* GrainWindow::picture() const {
    return pictureView_;
}

QPoint GrainWindow::pointOnPixel(std::int32_t column, std::int32_t row) const {
    return {column * scale_ + scale_ / 2, row * scale_ + scale_ / 2};
}

void GrainWindow::buildControls() {
    setFixedSize(kClientSize);
    buildSearchGroup();
    buildGrainTable();
    buildGrainButtons();
}

// "Suche": the search image and the settings of the grain finding.
void GrainWindow::buildSearchGroup() {
    auto label = [&](const QString& caption, int x, int y, int w) {
        auto* l = new QLabel(caption, this);
        l->setGeometry(x, y, w, 20);
        return l;
    };
    auto edit = [&](const char* name, int x, int y, int w = 56) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(x, y, w, 24);
        return e;
    };
    auto* frame = new QGroupBox(QStringLiteral("Suche"), this);
    frame->setGeometry(10, 4, 560, 120);
    label(QStringLiteral("Suchbild:"), 20, 28, 70);
    imageList_ = new QComboBox(this);
    imageList_->setObjectName(QStringLiteral("searchImage"));
    imageList_->setGeometry(92, 26, 280, 24);
    covarianceBox_ = new QCheckBox(QStringLiteral("Dosisfehler mit Kovarianz"), this);
    covarianceBox_->setObjectName(QStringLiteral("covariance"));
    covarianceBox_->setGeometry(384, 28, 180, 22);
    label(QStringLiteral("Schwelle (× Rauschen):"), 20, 60, 150);
    thresholdEdit_ = edit("threshold", 172, 58);
    label(QStringLiteral("Satteltiefe (× Rauschen):"), 260, 60, 160);
    saddleDepthEdit_ = edit("saddleDepth", 424, 58);
    label(QStringLiteral("Kornfläche von"), 20, 92, 100);
    minimumAreaEdit_ = edit("minimumArea", 122, 90, 64);
    label(QStringLiteral("bis"), 194, 92, 24);
    maximumAreaEdit_ = edit("maximumArea", 220, 90, 64);
    label(QStringLiteral("Bildpunkten"), 292, 92, 100);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setGeometry(12, 128, 558, 20);

    // user changed a control -> session
    connect(thresholdEdit_, &QLineEdit::textChanged, this,
            [this] { onSettingEdited(GrainField::Threshold, thresholdEdit_); });
    connect(saddleDepthEdit_, &QLineEdit::textChanged, this,
            [this] { onSettingEdited(GrainField::SaddleDepth, saddleDepthEdit_); });
    connect(minimumAreaEdit_, &QLineEdit::textChanged, this,
            [this] { onSettingEdited(GrainField::MinimumArea, minimumAreaEdit_); });
    connect(maximumAreaEdit_, &QLineEdit::textChanged, this,
            [this] { onSettingEdited(GrainField::MaximumArea, maximumAreaEdit_); });
    connect(imageList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { onImageChosen(index); });
    connect(covarianceBox_, &QCheckBox::toggled, this,
            [this](bool on) { onCovarianceClicked(on); });
}

// The picture of the grains and their table.
void GrainWindow::buildGrainTable() {
    pictureArea_ = new QScrollArea(this);
    pictureArea_->setObjectName(QStringLiteral("pictureArea"));
    pictureArea_->setGeometry(kPictureArea);
    pictureArea_->setAlignment(Qt::AlignCenter);
    pictureArea_->setBackgroundRole(QPalette::Dark);
    pictureView_ = new PictureView(*this);
    pictureArea_->setWidget(pictureView_);

    model_ = new TableModel(session_, this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("grainTable"));
    table_->setGeometry(585, 10, 735, 272);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->horizontalHeader()->setDefaultSectionSize(64);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setSortingEnabled(true);
    table_->sortByColumn(0, Qt::AscendingOrder);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onTableSelection(); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { onTableSelection(); });
    model_->afterSort = [this] { showSelection(); };
}

// The curve's place, the editing and export buttons and "Schließen".
void GrainWindow::buildGrainButtons() {
    auto button = [&](const char* name, const QString& caption, int x, int y, int w) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, 28);
        b->setAutoDefault(false);
        return b;
    };

    curveHint_ = new QLabel(
        QStringLiteral("Ein Korn in der Tabelle oder im Bild wählen: hier erscheint seine "
                       "Wachstumskurve."),
        this);
    curveHint_->setObjectName(QStringLiteral("curveHint"));
    curveHint_->setWordWrap(true);
    curveHint_->setAlignment(Qt::AlignCenter);
    curveHint_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    curveHint_->setGeometry(kCurvePlace.x(), kCurvePlace.y(), 341, 418);

    removeButton_ = button("removeGrains", QStringLiteral("Entfernen"), 944, 292, 180);
    mergeButton_ = button("mergeGrains", QStringLiteral("Zusammenführen"), 1138, 292, 180);
    auto* editHint = new QLabel(
        QStringLiteral("Mehrere Körner wählen: Zeilen mit Strg oder Umschalt, im Bild mit Strg "
                       "und Klick. Zusammengeführte Körner bekommen die kleinste ihrer Nummern."),
        this);
    editHint->setWordWrap(true);
    editHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    editHint->setGeometry(944, 328, 374, 60);
    exportButton_ = button("exportGrains", QStringLiteral("Exportieren..."), 944, 400, 180);
    doseModelsButton_ = button("doseModels", QStringLiteral("Dosismodelle..."), 1138, 400, 180);
    QPushButton* close = button("close", QStringLiteral("Schließen"), 1138, 678, 180);

    connect(removeButton_, &QPushButton::clicked, this, [this] { removeGrains(); });
    connect(mergeButton_, &QPushButton::clicked, this, [this] { mergeGrains(); });
    connect(exportButton_, &QPushButton::clicked, this, [this] { exportTable(); });
    connect(doseModelsButton_, &QPushButton::clicked, this, [this] { openDoseModels(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void GrainWindow::fillControls() {
    const FillingGuard filling(filling_);
    for (const GrainImage kind : {GrainImage::Normalisation, GrainImage::Measurement}) {
        imageList_->addItem(fromUtf8(GrainSession::imageText(kind, session_.timeSlot())),
                            int(kind));
        if (!session_.hasImage(kind)) {
            // Listed all the same, so that the user sees what is missing.
            imageList_->setItemData(imageList_->count() - 1, 0, Qt::UserRole - 1);
        }
    }
    imageList_->setCurrentIndex(int(session_.image()));
    covarianceBox_->setChecked(session_.covarianceErrors());
    thresholdEdit_->setText(fromUtf8(session_.settingText(GrainField::Threshold)));
    saddleDepthEdit_->setText(fromUtf8(session_.settingText(GrainField::SaddleDepth)));
    minimumAreaEdit_->setText(fromUtf8(session_.settingText(GrainField::MinimumArea)));
    maximumAreaEdit_->setText(fromUtf8(session_.settingText(GrainField::MaximumArea)));
}

// ---------------------------------------------------------------------------
// user changed a control -> session

bool GrainWindow::mayLoseHandEdits() {
    if (!session_.editedByHand()) return true;
    if (!dialogs_.askYesNo(this, kMessageCaption, kLoseEditsQuestion)) return false;
    session_.dropHandEdits();
    return true;
}

void GrainWindow::onSettingEdited(GrainField field, QLineEdit* edit) {
    if (filling_) return;
    if (!mayLoseHandEdits()) {
        {
            const FillingGuard filling(filling_);
            edit->setText(fromUtf8(session_.settingText(field)));
        }
        return;
    }
    if (session_.setSetting(field, edit->text().toStdString())) startSearch();
    showStatus();
}

void GrainWindow::onImageChosen(int index) {
    if (filling_ || index < 0) return;
    const auto kind = static_cast<GrainImage>(imageList_->itemData(index).toInt());
    if (kind == session_.image()) return;
    if (!mayLoseHandEdits()) {
        {
            const FillingGuard filling(filling_);
            imageList_->setCurrentIndex(int(session_.image()));
        }
        return;
    }
    if (session_.setImage(kind)) startSearch();
    showStatus();
}

void GrainWindow::onCovarianceClicked(bool on) {
    if (filling_) return;
    if (session_.setCovarianceErrors(on)) startSearch();
    showStatus();
}

void GrainWindow::onTableSelection() {
    if (filling_) return;
    std::vector<std::int32_t> numbers;
    const QModelIndex current = table_->selectionModel()->currentIndex();
    const std::int32_t currentGrain =
        current.isValid() && table_->selectionModel()->isRowSelected(current.row(), {})
            ? session_.grainOfRow(current.row())
            : 0;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        const std::int32_t number = session_.grainOfRow(index.row());
        if (number != currentGrain) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    if (currentGrain > 0) numbers.push_back(currentGrain);  // its curve is shown
    session_.select(numbers);
    showSelection();
}

void GrainWindow::onPictureClicked(QPoint pixel, bool adding) {
    session_.clickPixel(pixel.x(), pixel.y(), adding);
    showSelection();
}

void GrainWindow::removeGrains() {
    if (running_ || !session_.removeSelected()) return;
    showResult();
}

void GrainWindow::mergeGrains() {
    if (running_ || !session_.mergeSelected()) return;
    showResult();
}

void GrainWindow::exportTable() {
    if (searching()) return;
    FileDialogOptions options;
    options.fileName = QStringLiteral("grains.csv");
    options.filter = QStringLiteral("CSV-Dateien (*.csv)|*.csv|Alle Dateien (*.*)|*.*||");
    options.defaultExtension = QStringLiteral("csv");
    options.askOverwrite = true;
    const QString path = askSaveFileName(dialogs_, this, options);
    if (path.isEmpty()) return;
    if (!session_.exportTable(QFile::encodeName(path).toStdString()))
        dialogs_.inform(this, kMessageCaption,
                        QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(path));
}

void GrainWindow::openDoseModels() {
    if (searching()) return;
    opener_.openDoseModels(session_.doses(), session_.errors(), GrainSession::kDoseSource, this);
}

void GrainWindow::done(int result) {
    if (session_.searched()) session_.keep();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------
// searching

void GrainWindow::startSearch() {
    if (running_ || !session_.needsSearch() || !session_.settingsProblem().empty()) {
        showButtons();
        return;
    }
    worker_.join();  // the last run has ended: returns at once
    auto run = std::make_shared<Run>();
    running_ = run;
    runClock_.start();
    worker_.start([run, search = session_.search()] {
        try {
            run->result = runGrainSearch(search);
        } catch (const std::bad_alloc&) {
            run->result = GrainSearchResult{};
            run->result.generation = search.generation;
            run->result.map.width = search.image->width;
            run->result.map.height = search.image->height;
            run->result.map.labels.assign(
                std::size_t(search.image->width) * std::size_t(search.image->height), 0);
            run->result.image = search.image;
            run->result.offset = search.offset;
            run->result.kind = search.kind;
            run->result.problem = "Zu wenig Arbeitsspeicher für die Körner.";
        }
        run->done.store(true, std::memory_order_release);
    });
    pollTimer_.start();
    showStatus();
    showButtons();
}

void GrainWindow::pollSearch() {
    if (!running_) return;
    if (!running_->done.load(std::memory_order_acquire)) {
        if (!waitWindow_ && runClock_.elapsed() > kNoticeAfterMs) {
            waitWindow_ = std::make_unique<WaitWindow>(kRunTitle, QString(), true, this);
            waitWindow_->openWindow();
        }
        return;
    }
    worker_.join();
    const std::shared_ptr<Run> run = std::move(running_);
    pollTimer_.stop();
    const bool taken = session_.take(std::move(run->result));
    if (session_.needsSearch() && session_.settingsProblem().empty()) {
        startSearch();  // the settings changed meanwhile: the newest ones
    } else if (waitWindow_) {
        waitWindow_->closeWindow();
        waitWindow_.reset();
    }
    if (taken) showResult();
    showButtons();
}

// ---------------------------------------------------------------------------
// session changed -> controls

void GrainWindow::showResult() {
    const ImageMatrix& image = session_.searchedImage();
    const int side = std::max({image.width, image.height, 1});
    scale_ = std::clamp((kPictureArea.width() - 4) / side, 1, 8);
    base_ = grainPicture(image, session_.searchedOffset(), session_.map(), scale_, scale_ >= 4);
    pictureView_->setFixedSize(base_.size());
    model_->reset();
    showSelection();
    showStatus();
    showButtons();
}

void GrainWindow::showSelection() {
    const std::int32_t current = session_.current();
    {
        const FillingGuard filling(filling_);
        QItemSelectionModel* selection = table_->selectionModel();
        QItemSelection rows;
        for (const std::int32_t number : session_.selected()) {
            const int row = session_.rowOfGrain(number);
            if (row >= 0)
                rows.select(model_->index(row, 0), model_->index(row, kGrainColumnCount - 1));
        }
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
        if (current > 0) {
            const QModelIndex index = model_->index(session_.rowOfGrain(current), 0);
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            table_->scrollTo(index);
            const QRect box =
                session_.map().grain(current)
                    ? QRect(pointOnPixel(std::int32_t(session_.map().grain(current)->x),
                                         std::int32_t(session_.map().grain(current)->y)),
                            QSize(1, 1))
                    : QRect();
            if (box.isValid()) pictureArea_->ensureVisible(box.x(), box.y(), 60, 60);
        }
    }

    delete curvePanel_;
    curvePanel_ = nullptr;
    if (std::optional<PixelCurve> curve = session_.curve(current)) {
        curvePanel_ = new PixelInfoPanel(std::move(*curve), 0, this);
        curvePanel_->setObjectName(QStringLiteral("grainCurve"));
        curvePanel_->setStaticText(1226, session_.curveTitle(current));
        if (auto* title = curvePanel_->findChild<QLabel*>(QStringLiteral("1226")))
            title->resize(300, title->height());
        // On the scrolling client area, where the other controls are.
        if (ScreenFit* fit = ScreenFit::of(*this)) curvePanel_->setParent(fit->client());
        curvePanel_->move(kCurvePlace);
        curvePanel_->show();
    }
    curveHint_->setVisible(curvePanel_ == nullptr);
    pictureView_->update();
    showButtons();
}

void GrainWindow::showStatus() {
    std::string text;
    if (!session_.settingsProblem().empty())
        text = session_.settingsProblem();
    else if (running_)
        text = "Die Körner werden gesucht …";
    else if (!session_.searchProblem().empty())
        text = session_.statusText() + " · " + session_.searchProblem();
    else
        text = session_.statusText();
    status_->setText(fromUtf8(text));
}

void GrainWindow::showButtons() {
    const bool idle = !searching();
    const std::size_t selected = session_.selected().size();
    removeButton_->setEnabled(idle && selected > 0);
    mergeButton_->setEnabled(idle && selected > 1 && session_.searchProblem().empty());
    exportButton_->setEnabled(idle && session_.searched());
    doseModelsButton_->setEnabled(idle && !session_.curves().empty());
}
