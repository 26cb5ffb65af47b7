#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>
#include <optional>

namespace pictavon {

// The order a file manager shows names in, without a locale's rules: letters
// without regard to case, runs of digits by their value ("level2" before
// "level10"). Names that differ only there (case, leading zeros) keep a fixed
// order among themselves.
bool naturalLess(const QString& a, const QString& b);

// The same order by the rules of the program's locale, where it has any: there
// accented letters sort as their language sorts them ("Émile" before "zebra").
// In the C locale it is naturalLess. Names the locale finds equal keep
// naturalLess's order among themselves.
class NaturalOrder {
public:
    NaturalOrder();
    bool operator()(const QString& a, const QString& b) const;

private:
    std::optional<QCollator> collator_;
};

// Sorts names of one folder in NaturalOrder.
void sortNaturally(QStringList& names);

} // namespace pictavon
