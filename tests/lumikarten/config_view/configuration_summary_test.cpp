#include "lumikarten/config_view/configuration_summary.h"

#include <gtest/gtest.h>

#include "lumikarten/config/configuration.h"

namespace {

std::unique_ptr<TimelineImage> image(const std::string& name, int width, int height,
                                     float exposure, float offset, float noise) {
    auto timelineImage = std::make_unique<TimelineImage>();
    timelineImage->image = std::make_unique<ImageMatrix>();
    timelineImage->image->create(width, height, name, 0.0f, 1.0f, true);
    timelineImage->exposure = exposure;
    timelineImage->timeOffset = offset;
    timelineImage->readoutNoise = noise;
    return timelineImage;
}

TEST(ConfigurationSummary, NewConfigurationSaysWhatIsMissing) {
    const Configuration configuration;
    EXPECT_EQ(configurationSummary(configuration, ""),
              "Datei: (nicht gespeichert)\n\n"
              "Dosisgruppen: 1\n"
              "  Nr. 0: „Natürliches OSL-Signal“, Bestrahlungsdauer 0 s\n"
              "    Messdaten: 0 Bilder\n"
              "    Normierungsdaten: 0 Bilder\n\n"
              "Ausleuchtkurven: keine Ergebnisse\n\n"
              "Wachstumskurven-Auswertungen: 0\n\n"
              "Plateau: nicht berechnet\n");
}

TEST(ConfigurationSummary, ListsImagesResultsEvaluationsAndPlateau) {
    Configuration configuration;
    configuration.group(0)->measurement.append(image("nat 1", 64, 48, 1.5f, 0.0f, 301.25f));
    auto regenerative = std::make_unique<DoseGroup>();
    regenerative->name = "Dosis 1";
    regenerative->irradiationDuration = 12.5f;
    regenerative->measurement.append(image("reg 1", 64, 48, 2.0f, 2.0f, 300.0f));
    regenerative->normalisation.append(image("norm", 64, 48, 0.25f, 0.0f, 0.0f));
    ASSERT_EQ(configuration.insertDoseGroup(1, std::move(regenerative)), ConfigError::None);

    const std::string names[] = {"Parameter I0 (Einfach-exponentielles Modell)",
                                 "Parameter I (Einfach-exponentielles Modell)",
                                 "Parameter a (Einfach-exponentielles Modell)"};
    configuration.shineDown.create(64, 48, names);
    configuration.shineDown.doseGroupIndex = 1;

    GrowthEvaluation* evaluation = nullptr;
    ASSERT_EQ(configuration.appendGrowthEvaluation(&evaluation), ConfigError::None);
    const std::string growthNames[] = {"Parameter c (Lineares Modell)",
                                       "Parameter m (Lineares Modell)"};
    evaluation->createMaps(1, 64, 48, growthNames);
    evaluation->timeSlot = 0;
    evaluation->protocol = 1;
    evaluation->model = 0;
    evaluation->zeroPointCorrection = 1;
    ASSERT_EQ(configuration.appendGrowthEvaluation(), ConfigError::None);

    configuration.plateau = std::make_unique<PlateauResult>();
    configuration.plateau->create(2, 64, 48);

    EXPECT_EQ(configurationSummary(configuration, "/daten/probe.lkd"),
              "Datei: /daten/probe.lkd\n\n"
              "Dosisgruppen: 2\n"
              "  Nr. 0: „Natürliches OSL-Signal“, Bestrahlungsdauer 0 s\n"
              "    Messdaten: 1 Bild\n"
              "      Bild 1: „nat 1“, 64 × 48, Belichtung 1,5 s, Zeitversatz 0 s, "
              "Ausleserauschen 301,25\n"
              "    Normierungsdaten: 0 Bilder\n"
              "  Nr. 1: „Dosis 1“, Bestrahlungsdauer 12,5 s\n"
              "    Messdaten: 1 Bild\n"
              "      Bild 1: „reg 1“, 64 × 48, Belichtung 2 s, Zeitversatz 2 s, "
              "Ausleserauschen 300\n"
              "    Normierungsdaten: 1 Bild\n"
              "      Bild 1: „norm“, 64 × 48, Belichtung 0,25 s, Zeitversatz 0 s, "
              "Ausleserauschen 0\n\n"
              "Ausleuchtkurven: berechnet auf Dosisgruppe Nr. 1, Karten 64 × 48\n"
              "  Parameterkarten: 3\n"
              "    Parameter I0 (Einfach-exponentielles Modell)\n"
              "    Parameter I (Einfach-exponentielles Modell)\n"
              "    Parameter a (Einfach-exponentielles Modell)\n\n"
              "Wachstumskurven-Auswertungen: 2\n"
              "  Nr. 1: Zeitscheibe 0, MASS-Protokoll, Modell Linear, Nullpunkt-Korrektur ja\n"
              "    1 Punkt je Wachstumskurve, Karten 64 × 48\n"
              "    Parameter c (Lineares Modell)\n"
              "    Parameter m (Lineares Modell)\n"
              "  Nr. 2: Zeitscheibe nicht berechnet, nicht berechnet, Modell nicht berechnet, "
              "Nullpunkt-Korrektur nein\n\n"
              "Plateau: aus 2 Auswertungen, Karten 64 × 48\n");
}

TEST(ConfigurationSummary, NumbersWithDecimalComma) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.5, "0,5"}, {12.0, "12"}, {-3.25, "-3,25"}, {1.5e7, "1,5e+07"},
                 {2e-6, "2e-06"}, {1.0 / 3.0, "0,333333"}};
    for (const auto& c : cases) EXPECT_EQ(summaryNumber(c.value), c.text) << c.value;
}

}  // namespace
