#pragma once

#include <QString>
#include <QStringList>

namespace pictavon {

// The order a file manager shows names in: letters without regard to case,
// runs of digits by their value ("level2" before "level10"). Names that differ
// only there (case, leading zeros) keep a fixed order among themselves.
bool naturalLess(const QString& a, const QString& b);
void sortNaturally(QStringList& names);

} // namespace pictavon
