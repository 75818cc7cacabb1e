// Dose tables: the grain table, CSV files of other programs, and the
// refusals with their German reasons.
#include "lumikarten/dose_models/dose_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(DoseTable, ReadsTheGrainTableAndOtherTables) {
    struct Case {
        const char* name;
        std::string text, doseColumn, errorColumn;
        std::vector<double> doses, errors;
        std::string chosen;  // "dose column|error column"
    };
    const Case cases[] = {
        {"grain table with NA",
         "grain,x,y,area,signal,dose,dose_error,relative_error,r2,chi2,fit_code\n"
         "1,10.5,3.25,12,5000,101.5,7.5,0.0739,0.99,1.2,0\n"
         "2,40,8,9,3000,NA,NA,NA,0.2,NA,-4096\n"
         "3,7,60.5,20,9000,88,4.4,0.05,0.998,0.7,0\n",
         "",
         "",
         {101.5, NAN, 88},
         {7.5, NAN, 4.4},
         "dose|dose_error"},
        {"semicolons with decimal commas, columns by name, CRLF",
         "Probe;De (Gy);Fehler\r\n# Kommentar\r\nA;12,5;1,25\r\n\r\nB;\"8,0\";0,4\r\n",
         "De (Gy)",
         "Fehler",
         {12.5, 8.0},
         {1.25, 0.4},
         "De (Gy)|Fehler"},
        {"no header, first two columns", "5.5,0.5\n6e1,3\n", "", "", {5.5, 60}, {0.5, 3}, "1|2"},
        {"columns by number", "a\tb\tc\n1\t2\t3,5\n", "3", "1", {3.5}, {1}, "c|a"},
        {"Windows-1252 header",
         "Dosis;\xC4quivalenz-Fehler\n1;2\n",
         "",
         "",
         {1},
         {2},
         "Dosis|Äquivalenz-Fehler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoseTable table;
        std::string error;
        ASSERT_TRUE(readDoseTable(c.text, c.doseColumn, c.errorColumn, table, &error)) << error;
        EXPECT_EQ(table.doseColumn + "|" + table.errorColumn, c.chosen);
        ASSERT_EQ(table.doses.size(), c.doses.size());
        for (std::size_t i = 0; i < c.doses.size(); ++i) {
            if (std::isnan(c.doses[i])) {
                EXPECT_TRUE(std::isnan(table.doses[i]) && std::isnan(table.errors[i])) << i;
            } else {
                EXPECT_DOUBLE_EQ(table.doses[i], c.doses[i]) << i;
                EXPECT_DOUBLE_EQ(table.errors[i], c.errors[i]) << i;
            }
        }
    }
}

TEST(DoseTable, RefusesWhatItCannotReadAndKeepsTheTable) {
    struct Case {
        std::string text, doseColumn, errorColumn, reason;
    };
    const Case cases[] = {
        {"", "", "", "Die Tabelle enthält keine Zeilen."},
        {"dose\n1\n", "", "",
         "Die Tabelle hat nur eine Spalte; es werden eine Dosis- und eine Fehlerspalte gebraucht "
         "(Trennzeichen Komma, Semikolon oder Tabulator)."},
        {"dose,err\n1,2\n", "De", "err",
         "Die Spalte \"De\" gibt es in der Tabelle nicht. Spalten: dose, err"},
        {"dose,err\n1,2\n3,zwei\n", "", "", "Zeile 3: \"zwei\" ist keine Zahl."},
        {"a,b,dose,err\n1,2,3,4\n5,6\n", "dose", "err",
         "Zeile 3 hat 2 Felder, gebraucht werden 4."},
    };
    for (const Case& c : cases) {
        DoseTable table;
        table.doses = {1.0};
        std::string error;
        EXPECT_FALSE(readDoseTable(c.text, c.doseColumn, c.errorColumn, table, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(table.doses, std::vector<double>{1.0});
    }
}

}  // namespace
