#pragma once
// The data frame's summary statistics of one column: the choice text of the
// statistics dialog and the report lines of the chosen statistics.
#include <QString>
#include <QStringList>

#include <vector>

// "Count", "Sum", ... "Skewness": the statistics in list order (codes 0 to 10).
const QStringList& SummaryStatisticNames();
// The choice text: quoted "name=code" items joined by commas, in list order.
QString SummaryChoiceText(const std::vector<int>& codes);
// The codes named in a choice text, in its order.
std::vector<int> ParseSummaryChoice(const QString& choice);
// One line per chosen statistic, "name" TAB value with six decimals; a
// statistic the values do not define (the SD of one value, the skewness of
// equal values, the harmonic mean with a zero) is written "n/a". Without values
// the single line "No valid numeric data.".
QStringList SummaryStatisticLines(const QString& choice, const std::vector<double>& values);
