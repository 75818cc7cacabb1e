// Drawing of a Histogram as a bar chart into any painter target.
#pragma once

#include "lumikarten/eval/histogram.h"

class QPainter;
class StaticTextSink;

// The bar chart of `histogram` with its bottom-left corner at (x0, y0):
// barCount pixels wide, plotHeight pixels high; writes the summary line
// (1176), the statistics (1177 ... 1184) and the fit results (1185 ... 1189)
// into texts when their switches are on and texts is given. Restores the
// painter's pen and font.
void drawHistogram(QPainter& painter, const Histogram& histogram, int x0, int y0,
                   StaticTextSink* texts, bool summaryText, bool fitText, bool statisticsText);
