// The calculation windows driven offscreen through the real dialogs and the
// menu commands, on a small synthetic sample: the shine-down and
// growth-curve dialogs (runs to the end, cancelling, closing
// while the worker runs, refusals) and the plateau command. The calculations'
// results themselves are the core tests' business.
//
// Nothing here depends on timing: a worker that must still run when the test
// acts is held in its row hook (one pool thread) until the test lets it go,
// and every wait has a generous deadline.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/application_setup.h"
#include "common/control_id.h"
#include "common/user_dialogs.h"
#include "common/wait_window.h"
#include "lumikarten/calc/calculation_commands.h"
#include "lumikarten/calc/growth_curve_dialog.h"
#include "lumikarten/calc/shine_down_dialog.h"
#include "tests/support/recording_window_opener.h"
#include "tests/support/row_gate.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

constexpr int kDeadlineMs = 60000;

Configuration makeSample(std::int32_t size = 16) {
    sim::SampleSettings settings;
    settings.width = settings.height = size;
    settings.seed = 11;
    sim::SyntheticSample sample = sim::generateSample(settings);
    return sim::takeConfiguration(sample);
}

std::unique_ptr<TimelineImage> smallImage(std::int32_t size) {
    auto image = std::make_unique<TimelineImage>();
    image->image = std::make_unique<ImageMatrix>();
    image->image->create(size, size, "klein", 0.0f, 1.0f, true);
    return image;
}

// Keeps the first `count` images of a timeline.
void truncate(Timeline& timeline, std::int32_t count) {
    for (std::int32_t i = count; i < timeline.count; ++i) timeline.images[std::size_t(i)].reset();
    timeline.count = count;
}

template <class Widget>
Widget* control(const QWidget* window, int id) {
    auto* widget = findControl<Widget>(window, id);
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
}

QLabel* labelWithText(const QWidget* window, const QString& text) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

void saveShot(QWidget* window, const char* name) {
    if (const char* dir = std::getenv("LUMIKARTEN_SHOT_DIR"))
        window->grab().save(QString(dir) + "/" + name + ".png");
}

// A prompt that shows the dialog, lets the test drive it and waits until it
// has closed. The test's own checks run inside drive.
ModalPrompt driveDialog(std::function<void(QDialog&)> drive, bool* closed = nullptr) {
    return [drive = std::move(drive), closed](QDialog& dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        drive(dialog);
        const bool hidden = QTest::qWaitFor([&] { return !dialog.isVisible(); }, kDeadlineMs);
        EXPECT_TRUE(hidden) << "the dialog did not close";
        if (closed) *closed = hidden;
        return dialog.result();
    };
}

void click(const QWidget* window, int id) {
    QPushButton* button = control<QPushButton>(window, id);
    ASSERT_NE(button, nullptr);
    button->click();
}

class CalculationWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setupApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    void expectMessages(const std::vector<std::pair<QString, QString>>& expected) {
        ASSERT_EQ(dialogs.messages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(dialogs.messages[i].caption, expected[i].first);
            EXPECT_EQ(dialogs.messages[i].text, expected[i].second);
        }
    }

    // The opener of the calculation commands, showing their dialogs through prompt.
    WindowOpener& with(ModalPrompt prompt) {
        opener.prompt = std::move(prompt);
        return opener;
    }

    RecordingUserDialogs dialogs;
    RecordingWindowOpener opener{dialogs};
};

const QString kCheckCaption = QStringLiteral("Lumikarten");
const QString kShineDownDone = QStringLiteral("Berechnung der Ausleuchtkurven beendet.");
const QString kGrowthDone = QStringLiteral("Berechnung der Wachstumskurven beendet.");

}  // namespace

// ---- shine-down --------------------------------------------------------------------

TEST_F(CalculationWindowsTest, ShineDownDialogOpensWithItsControlsInTheirInitialStates) {
    Configuration configuration = makeSample();
    ShineDownDialog dialog(configuration, 1, dialogs);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveShot(&dialog, "shine-down-dialog");
    EXPECT_EQ(dialog.windowTitle(), "Ausleuchtkurven berechnen");
    const struct {
        int id;
        const char* text;
        bool enabled;
        bool checked;
    } buttons[] = {
        {1200, "Berechnen", true, false},
        {2, "Abbrechen", true, false},
        {1197, "Einfach Exponentiell", true, false},
        {1198, "Doppelt Exponentiell", true, true},
        {1199, "Dreifach Exponentiell", false, false},
        {1201, "Gestreckt Exponentiell", true, false},
        {1202, "Automatische Auswahl", false, false},
        {1121, "Zählfehler", true, true},
        {1122, "Ausleserauschen", true, true},
    };
    for (const auto& b : buttons) {
        auto* button = control<QAbstractButton>(&dialog, b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.id;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.id;
        EXPECT_EQ(button->isChecked(), b.checked) << b.id;
    }
    QComboBox* resolution = control<QComboBox>(&dialog, 1111);
    EXPECT_FALSE(resolution->isEnabled());
    EXPECT_EQ(resolution->count(), 0);
    ASSERT_NE(labelWithText(&dialog, "Auflösung:"), nullptr);
    EXPECT_FALSE(labelWithText(&dialog, "Auflösung:")->isEnabled());
}

TEST_F(CalculationWindowsTest, ShineDownRunsToTheEndWithTheChosenModelAndErrors) {
    Configuration configuration = makeSample();
    ShineDownJob started;
    const ModalPrompt prompt = driveDialog([&](QDialog& dialog) {
        auto& shineDown = dynamic_cast<ShineDownDialog&>(dialog);
        shineDown.setJobAdjustment([&](ShineDownJob& job) { started = job; });
        control<QRadioButton>(&dialog, 1201)->click();
        control<QCheckBox>(&dialog, 1121)->click();
        click(&dialog, 1200);
        EXPECT_TRUE(shineDown.running());
        EXPECT_FALSE(control<QPushButton>(&dialog, 1200)->isEnabled());
        ASSERT_NE(shineDown.waitWindow(), nullptr);
        EXPECT_TRUE(shineDown.waitWindow()->isVisible());
        EXPECT_EQ(findControl<QLabel>(shineDown.waitWindow(), 1169)->text(),
                  "Berechnung der Ausleuchtkurven...");
    });
    calculateShineDown(nullptr, configuration, 2, with(prompt));

    EXPECT_EQ(started.model, CurveModel::StretchedExponential);
    EXPECT_EQ(started.withCountingError, 0);
    EXPECT_EQ(started.withReadoutNoise, 1);
    EXPECT_EQ(started.doseGroupIndex, 2);
    EXPECT_EQ(configuration.shineDown.doseGroupIndex, 2);
    EXPECT_EQ(configuration.shineDown.present, 1);
    EXPECT_EQ(configuration.shineDown.parameterMapCount, parameterCount(started.model));
    expectMessages({{"Lumikarten!", kShineDownDone}});
}

TEST_F(CalculationWindowsTest, ShineDownCancelledInTheProgressWindowLeavesNoResults) {
    Configuration configuration = makeSample();
    RowGate gate;
    int runs = 0;
    const ModalPrompt prompt = driveDialog([&](QDialog& dialog) {
        auto& shineDown = dynamic_cast<ShineDownDialog&>(dialog);
        shineDown.setJobAdjustment([&](ShineDownJob& job) {
            job.threadCount = 1;
            if (runs++ == 0) job.afterRow = gate.hook();
        });
        click(&dialog, 1200);
        ASSERT_TRUE(gate.waitUntilHeld());
        WaitWindow* progress = shineDown.waitWindow();
        ASSERT_NE(progress, nullptr);
        // The core's second line after the first row of 16 pixels.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return findControl<QLabel>(progress, 1170)->text() ==
                       "16 von 256 Kurven angepaßt (6%)";
            },
            kDeadlineMs));

        click(progress, 1171);
        gate.open();  // the next row sees the cancel
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shineDown.running(); }, kDeadlineMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !progress->isVisible(); }, kDeadlineMs));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(control<QPushButton>(&dialog, 1200)->isEnabled());
        EXPECT_EQ(configuration.shineDown.present, 0);
        EXPECT_EQ(configuration.shineDown.parameterMapCount, 0);
        EXPECT_FALSE(configuration.shineDown.correlation);
        EXPECT_TRUE(configuration.shineDown.parameterMaps.empty());
        EXPECT_TRUE(dialogs.messages.empty());

        // "Berechnen" again: this run goes to its end.
        click(&dialog, 1200);
    });
    calculateShineDown(nullptr, configuration, 1, with(prompt));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(configuration.shineDown.present, 1);
    expectMessages({{"Lumikarten!", kShineDownDone}});
}

TEST_F(CalculationWindowsTest, ClosingTheShineDownDialogWhileItRunsCancelsAndClosesAfterTheWorker) {
    Configuration configuration = makeSample();
    RowGate gate;
    int result = -1;
    const ModalPrompt prompt = driveDialog([&](QDialog& dialog) {
        auto& shineDown = dynamic_cast<ShineDownDialog&>(dialog);
        shineDown.setJobAdjustment([&](ShineDownJob& job) {
            job.threadCount = 1;
            job.afterRow = gate.hook();
        });
        click(&dialog, 1200);
        ASSERT_TRUE(gate.waitUntilHeld());
        click(&dialog, 2);  // "Abbrechen" of the dialog: asks the worker to stop
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(shineDown.waitWindow()->state()->cancelRequested.load(), 1);
        gate.open();
    });
    calculateShineDown(nullptr, configuration, 1,
                       with([&](QDialog& dialog) { return result = prompt(dialog); }));
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(configuration.shineDown.present, 0);
    EXPECT_FALSE(configuration.shineDown.cycles);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(CalculationWindowsTest, ShineDownRefusalsAreShownAndNothingStarts) {
    const struct {
        const char* name;
        int group;
        std::function<void(Configuration&)> spoil;
        const char* message;
    } cases[] = {
        {"no tile", -1, [](Configuration&) {}, "Es ist keine Dosisgruppe gewählt."},
        {"empty timeline", 1, [](Configuration& c) { c.group(1)->measurement.clear(); },
         "Die Messdaten der Dosisgruppe „AL (100 s)“ (Nr. 1) enthalten kein Bild."},
        {"smaller image", 1,
         [](Configuration& c) { c.group(1)->measurement.images[2] = smallImage(8); },
         "Bild 3 der Messdaten der Dosisgruppe „AL (100 s)“ (Nr. 1) ist mit 8 × 8 Bildpunkten "
         "kleiner als das erste Bild (16 × 16)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration configuration = makeSample();
        c.spoil(configuration);
        dialogs.messages.clear();
        bool opened = false;
        const ModalPrompt prompt = driveDialog([&](QDialog& dialog) {
            opened = true;
            auto& shineDown = dynamic_cast<ShineDownDialog&>(dialog);
            click(&dialog, 1200);
            EXPECT_FALSE(shineDown.running());
            EXPECT_EQ(shineDown.waitWindow(), nullptr);
            click(&dialog, 2);
        });
        calculateShineDown(nullptr, configuration, c.group, with(prompt));
        EXPECT_EQ(opened, c.group != -1);
        expectMessages({{kCheckCaption, QString::fromUtf8(c.message)}});
        EXPECT_EQ(configuration.shineDown.present, 0);
    }
}

// ---- growth curves -----------------------------------------------------------------

TEST_F(CalculationWindowsTest, GrowthDialogOpensWithItsControlsInTheirInitialStates) {
    Configuration configuration = makeSample();
    GrowthEvaluation evaluation;
    GrowthCurveDialog dialog(configuration, evaluation, 0, dialogs);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveShot(&dialog, "growth-dialog");
    EXPECT_EQ(dialog.windowTitle(), "Wachstumskurven berechnen");
    const struct {
        int id;
        const char* text;
        bool checked;
    } buttons[] = {
        {3, "Berechnen", false},
        {2, "Abbrechen", false},
        {1123, "Linear", true},
        {1124, "Exponentiell (Sättigung)", false},
        {1136, "Superlinear (Polynom 2. Ordnung)", false},
        {1225, "Nullpunktkorrektur", false},
        {1121, "Zählfehler für Werte der Wachstumskurve", true},
        {1122, "Ausleserauschen für Werte der Wachstumskurve", true},
        {1125, "Zählfehler für natürliches Lumineszenzsignal", true},
        {1126, "Ausleserauschen für natürliches Lumineszenzsignal", true},
        {1228, "Normierung", false},
        {1227, "LateLiteKorrektur - Frame:", false},
    };
    for (const auto& b : buttons) {
        auto* button = control<QAbstractButton>(&dialog, b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.id;
        EXPECT_TRUE(button->isEnabled()) << b.id;
        EXPECT_EQ(button->isChecked(), b.checked) << b.id;
    }
    QComboBox* protocol = control<QComboBox>(&dialog, 1223);
    ASSERT_EQ(protocol->count(), 2);
    EXPECT_EQ(protocol->itemText(0), "Standard-SAR-Protokoll");
    EXPECT_EQ(protocol->itemText(1), "MASS-Protokoll");
    EXPECT_EQ(protocol->currentIndex(), 1);
    EXPECT_TRUE(protocol->isEditable());
    EXPECT_FALSE(control<QComboBox>(&dialog, 1111)->isEnabled());
    EXPECT_FALSE(labelWithText(&dialog, "Auflösung:")->isEnabled());
    ASSERT_NE(labelWithText(&dialog, "Protokoll:"), nullptr);

    const GrowthJob job = dialog.readJob();
    EXPECT_EQ(job.protocol, 1);
    EXPECT_EQ(job.model, CurveModel::Linear);
    EXPECT_EQ(job.timeSlot, 0);
    EXPECT_EQ(job.lateLightFrame, -1);
    EXPECT_EQ(job.zeroPointCorrection, 0);
    EXPECT_EQ(job.normalise, 0);
    EXPECT_EQ(job.growthErrorFlags, kCountingErrorBit | kReadoutNoiseBit);
    EXPECT_EQ(job.naturalErrorFlags, kCountingErrorBit | kReadoutNoiseBit);
    EXPECT_EQ(job.evaluation, &evaluation);
    EXPECT_EQ(job.doseGroupCount, configuration.doseGroupCount);
}

TEST_F(CalculationWindowsTest, GrowthDialogReadsItsControlsIntoTheJob) {
    Configuration configuration = makeSample();
    GrowthEvaluation evaluation;
    GrowthCurveDialog dialog(configuration, evaluation, 3, dialogs);
    dialog.show();
    control<QRadioButton>(&dialog, 1136)->click();
    for (const int id : {1225, 1228, 1122, 1125}) control<QCheckBox>(&dialog, id)->click();
    control<QComboBox>(&dialog, 1223)->setCurrentIndex(0);
    GrowthJob job = dialog.readJob();
    EXPECT_EQ(job.timeSlot, 3);
    EXPECT_EQ(job.model, CurveModel::Quadratic);
    EXPECT_EQ(job.protocol, 0);
    EXPECT_EQ(job.zeroPointCorrection, 1);
    EXPECT_EQ(job.normalise, 1);
    EXPECT_EQ(job.growthErrorFlags, kCountingErrorBit);
    EXPECT_EQ(job.naturalErrorFlags, kReadoutNoiseBit);

    // Late-light correction: the entry names the image, counted from 1.
    QComboBox* frames = control<QComboBox>(&dialog, 1224);
    control<QCheckBox>(&dialog, 1227)->click();
    EXPECT_EQ(dialog.readJob().lateLightFrame, 18);  // "19" of 20 images
    frames->setCurrentIndex(0);
    EXPECT_EQ(dialog.readJob().lateLightFrame, 1);  // "2"
    // A typed text is no entry: no frame, and no protocol.
    frames->lineEdit()->setText(QStringLiteral("x"));
    EXPECT_EQ(dialog.readJob().lateLightFrame, -1);
    frames->lineEdit()->setText(QStringLiteral("7"));
    EXPECT_EQ(dialog.readJob().lateLightFrame, 6);
    control<QComboBox>(&dialog, 1223)->lineEdit()->setText(QStringLiteral("MASS"));
    EXPECT_EQ(dialog.readJob().protocol, -1);
}

TEST_F(CalculationWindowsTest, GrowthFrameListFollowsTheShortestMeasurementTimeline) {
    const struct {
        std::int32_t shortest;
        bool enabled;
        QStringList entries;
    } cases[] = {
        {5, true, {"2", "3", "4"}},
        {2, true, {}},
        {1, false, {}},
    };
    for (const auto& c : cases) {
        Configuration configuration = makeSample();
        truncate(configuration.group(3)->measurement, c.shortest);
        GrowthEvaluation evaluation;
        GrowthCurveDialog dialog(configuration, evaluation, 0, dialogs);
        QComboBox* frames = control<QComboBox>(&dialog, 1224);
        EXPECT_EQ(frames->isEnabled(), c.enabled) << c.shortest;
        QStringList entries;
        for (int i = 0; i < frames->count(); ++i) entries << frames->itemText(i);
        EXPECT_EQ(entries, c.entries) << c.shortest;
        EXPECT_EQ(frames->currentIndex(), c.entries.size() - 1) << c.shortest;
        control<QCheckBox>(&dialog, 1227)->click();
        EXPECT_EQ(dialog.readJob().lateLightFrame, c.shortest == 5 ? 3 : -1) << c.shortest;
    }
}

TEST_F(CalculationWindowsTest, MassGrowthRunsToTheEndAndKeepsItsEvaluation) {
    Configuration configuration = makeSample();
    GrowthJob started;
    const ModalPrompt prompt = driveDialog([&](QDialog& dialog) {
        auto& growth = dynamic_cast<GrowthCurveDialog&>(dialog);
        growth.setJobAdjustment([&](GrowthJob& job) { started = job; });
        control<QCheckBox>(&dialog, 1225)->click();
        click(&dialog, 3);
        EXPECT_TRUE(growth.running());
        ASSERT_NE(growth.waitWindow(), nullptr);
        EXPECT_EQ(findControl<QLabel>(growth.waitWindow(), 1169)->text(),
                  "Berechnung der Wachstumskurven...");
    });
    ASSERT_TRUE(calculateGrowth(nullptr, configuration, 0, with(prompt)));

    EXPECT_TRUE(started.threads.lowerPriority);
    ASSERT_EQ(configuration.growthEvaluationCount, 1);
    const GrowthEvaluation& evaluation = *configuration.growthEvaluations[0];
    ASSERT_TRUE(evaluation.equivalentDose);
    EXPECT_EQ(evaluation.equivalentDose->width, 16);
    EXPECT_EQ(growthEvaluationLine(evaluation, 1),
              "Nr. 1, ZS: 0, Prot: 1, Fit: 0, Nullpunkt-Korrektur");
    expectMessages({{"Lumikarten!", kGrowthDone}});
}

TEST_F(CalculationWindowsTest, GrowthDialogCannotBeClosedWhileItsWorkerRuns) {
    Configuration configuration = makeSample();
    RowGate gate;
    const ModalPrompt prompt = driveDialog([&](QDialog& dialog) {
        auto& growth = dynamic_cast<GrowthCurveDialog&>(dialog);
        growth.setJobAdjustment([&](GrowthJob& job) {
            job.threads.threadCount = 1;
            job.afterRow = gate.hook();
        });
        click(&dialog, 3);
        ASSERT_TRUE(gate.waitUntilHeld());
        QPushButton* cancel = control<QPushButton>(&dialog, 2);
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_FALSE(control<QPushButton>(&dialog, 3)->isEnabled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.close());
        dialog.reject();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(growth.running());

        // The progress window shows the rows done; its "Abbrechen" cancels the
        // calculation: the worker stops, and the dialog stays open without results.
        WaitWindow* progress = growth.waitWindow();
        EXPECT_EQ(progress->state()->progressText(), "16 von 256 Kurven angepaßt (6%)");
        EXPECT_EQ(progress->state()->progress.load(), 6.0f);
        click(progress, 1171);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !progress->isVisible(); }, kDeadlineMs));
        gate.open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !growth.running(); }, kDeadlineMs));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(control<QPushButton>(&dialog, 3)->isEnabled());
        dialog.reject();
    });
    EXPECT_FALSE(calculateGrowth(nullptr, configuration, 0, with(prompt)));
    EXPECT_EQ(configuration.growthEvaluationCount, 0);
    expectMessages({});
}

TEST_F(CalculationWindowsTest, GrowthRefusalsAreShownAndNoEvaluationStays) {
    const struct {
        const char* name;
        int slot;
        std::function<void(Configuration&)> spoil;
        std::function<void(QDialog&)> choose;
        const char* message;
    } cases[] = {
        {"smaller image", 0,
         [](Configuration& c) { c.group(2)->measurement.images[0] = smallImage(8); },
         [](QDialog&) {},
         "Bild 1 der Messdaten der Dosisgruppe „AL (200 s)“ (Nr. 2) ist mit 8 × 8 Bildpunkten "
         "kleiner als das natürliche Bild (16 × 16)."},
        {"no image at the slot", 4, [](Configuration& c) { truncate(c.group(3)->measurement, 4); },
         [](QDialog&) {},
         "Die Messdaten der Dosisgruppe „AL (300 s)“ (Nr. 3) haben kein Bild an Position 5."},
        {"late-light frame beyond a timeline", 0,
         [](Configuration& c) { truncate(c.group(4)->normalisation, 10); },
         [](QDialog& d) {
             control<QCheckBox>(&d, 1228)->click();
             control<QCheckBox>(&d, 1227)->click();
         },
         "Das LateLight-Bild 19 liegt hinter dem Ende der Normierungsdaten der Dosisgruppe "
         "„AL (400 s)“ (Nr. 4) (10 Bilder)."},
        {"no normalisation image", 0, [](Configuration& c) { c.group(5)->normalisation.clear(); },
         [](QDialog& d) { control<QCheckBox>(&d, 1228)->click(); },
         "Die Normierungsdaten der Dosisgruppe „AL (500 s)“ (Nr. 5) haben kein Bild an "
         "Position 1."},
        {"empty timeline", 0, [](Configuration& c) { c.group(1)->measurement.clear(); },
         [](QDialog&) {},
         "Die Messdaten der Dosisgruppe „AL (100 s)“ (Nr. 1) haben kein Bild an Position 1."},
        {"typed late-light frame", 0, [](Configuration&) {},
         [](QDialog& d) {
             control<QCheckBox>(&d, 1227)->click();
             control<QComboBox>(&d, 1224)->lineEdit()->setText("abc");
         },
         "„abc“ ist kein Bild für die LateLite-Korrektur. Wählen Sie eines der Bilder 2 … 19."},
        {"no protocol", 0, [](Configuration&) {},
         [](QDialog& d) { control<QComboBox>(&d, 1223)->lineEdit()->setText("MASS"); },
         "Es ist kein Protokoll gewählt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration configuration = makeSample();
        c.spoil(configuration);
        dialogs.messages.clear();
        const ModalPrompt prompt = driveDialog([&](QDialog& dialog) {
            auto& growth = dynamic_cast<GrowthCurveDialog&>(dialog);
            c.choose(dialog);
            click(&dialog, 3);
            EXPECT_FALSE(growth.running());
            EXPECT_EQ(growth.waitWindow(), nullptr);
            EXPECT_EQ(configuration.growthEvaluations[0]->equivalentDose, nullptr);
            click(&dialog, 2);
        });
        EXPECT_FALSE(calculateGrowth(nullptr, configuration, c.slot, with(prompt)));
        EXPECT_EQ(configuration.growthEvaluationCount, 0);
        expectMessages({{kCheckCaption, QString::fromUtf8(c.message)}});
    }
}

TEST_F(CalculationWindowsTest, GrowthCommandRefusesWithoutTileAndBeyondTenEvaluations) {
    Configuration configuration = makeSample(4);
    bool opened = false;
    const ModalPrompt prompt = [&](QDialog&) {
        opened = true;
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(calculateGrowth(nullptr, configuration, -1, with(prompt)));
    EXPECT_EQ(configuration.growthEvaluationCount, 0);

    for (int i = 0; i < Configuration::kMaxGrowthEvaluations; ++i)
        ASSERT_EQ(configuration.appendGrowthEvaluation(), ConfigError::None);
    const GrowthEvaluation* first = configuration.growthEvaluations[0].get();
    EXPECT_FALSE(calculateGrowth(nullptr, configuration, 0, with(prompt)));
    EXPECT_EQ(configuration.growthEvaluationCount, Configuration::kMaxGrowthEvaluations);
    EXPECT_EQ(configuration.growthEvaluations[0].get(), first);
    EXPECT_FALSE(opened);
    expectMessages({{kCheckCaption, "Es ist keine Zeitschiene gewählt."},
                    {kCheckCaption,
                     "Maximale Anzahl (10) von Wachstumskurven-Auswertungen erreicht! Es wird "
                     "keine weitere Auswertung angelegt."}});
}

TEST_F(CalculationWindowsTest, GrowthDialogClosedWithoutCalculatingDropsTheEvaluation) {
    Configuration configuration = makeSample(4);
    ASSERT_EQ(configuration.appendGrowthEvaluation(), ConfigError::None);  // a kept one
    configuration.growthEvaluations[0]->equivalentDose = createResultMap("Äquivalenz-Dosen", 4, 4);
    const ModalPrompt prompt = driveDialog([](QDialog& dialog) { click(&dialog, 2); });
    EXPECT_FALSE(calculateGrowth(nullptr, configuration, 0, with(prompt)));
    EXPECT_EQ(configuration.growthEvaluationCount, 1);
    EXPECT_TRUE(configuration.growthEvaluations[0]->equivalentDose);
    EXPECT_TRUE(dialogs.messages.empty());
}

// ---- plateau -----------------------------------------------------------------------

namespace {

// An evaluation with only its dose and error maps: doses around `dose` with
// a scatter of up to ±5 % (a fixed pseudo-random sequence), errors of 5 %.
void addEvaluation(Configuration& configuration, std::int32_t width, std::int32_t height,
                   float dose) {
    GrowthEvaluation* evaluation = nullptr;
    ASSERT_EQ(configuration.appendGrowthEvaluation(&evaluation), ConfigError::None);
    evaluation->equivalentDose = createResultMap("Äquivalenz-Dosen", width, height);
    evaluation->absoluteError =
        createResultMap("Absolute Fehler der Äquivalenz-Dosen", width, height);
    std::uint32_t random = 12345u + std::uint32_t(dose);
    for (std::int32_t r = 0; r < height; ++r)
        for (std::int32_t c = 0; c < width; ++c) {
            random = random * 1664525u + 1013904223u;
            const float scatter = float(random >> 8) / float(1u << 24) * 0.1f - 0.05f;
            evaluation->equivalentDose->rows[r][c] = dose * (1.0f + scatter);
            evaluation->absoluteError->rows[r][c] = 0.05f * dose;
        }
}

}  // namespace

TEST_F(CalculationWindowsTest, PlateauCommandNeedsTwoLinesAndCombinesThemInListOrder) {
    Configuration configuration;
    for (const float dose : {100.0f, 110.0f, 120.0f, 130.0f}) addEvaluation(configuration, 4, 3, dose);
    const std::vector<int> one{2};
    calculatePlateau(nullptr, configuration, one, dialogs);
    EXPECT_EQ(configuration.plateau, nullptr);

    const std::vector<int> twoAndFour{3, 1};
    calculatePlateau(nullptr, configuration, twoAndFour, dialogs);
    ASSERT_NE(configuration.plateau, nullptr);
    const PlateauResult& plateau = *configuration.plateau;
    EXPECT_EQ(plateau.evaluationCount, 2);
    EXPECT_EQ(plateau.width, 4);
    EXPECT_EQ(plateau.height, 3);
    // x = 0: the second line, x = 1: the fourth.
    EXPECT_EQ(plateau.doseCopies[0]->rows[2][3], configuration.growthEvaluations[1]->equivalentDose->rows[2][3]);
    EXPECT_EQ(plateau.doseCopies[1]->rows[2][3], configuration.growthEvaluations[3]->equivalentDose->rows[2][3]);
    EXPECT_EQ(plateau.errorCopies[1]->rows[0][1], configuration.growthEvaluations[3]->absoluteError->rows[0][1]);

    // Too few lines again: the result of before stays.
    const PlateauResult* before = configuration.plateau.get();
    calculatePlateau(nullptr, configuration, std::vector<int>{}, dialogs);
    EXPECT_EQ(configuration.plateau.get(), before);
    expectMessages({{"Lumikarten!", "Zu wenige Auswertungen!"},
                    {kCheckCaption, "Plateau berechnet!"},
                    {"Lumikarten!", "Zu wenige Auswertungen!"}});
}

TEST_F(CalculationWindowsTest, PlateauOnAMegapixelIsTimed) {
    Configuration configuration;
    for (const float dose : {100.0f, 105.0f, 110.0f}) addEvaluation(configuration, 1024, 1024, dose);
    const std::vector<int> all{0, 1, 2};
    QElapsedTimer clock;
    clock.start();
    calculatePlateau(nullptr, configuration, all, dialogs);
    const qint64 elapsed = clock.elapsed();
    RecordProperty("plateau_1024x1024_ms", int(elapsed));
    std::printf("plateau of three 1024 x 1024 evaluations: %lld ms\n",
                static_cast<long long>(elapsed));
    ASSERT_NE(configuration.plateau, nullptr);
    EXPECT_EQ(configuration.plateau->width, 1024);
    expectMessages({{kCheckCaption, "Plateau berechnet!"}});
}
