/*
 * Compares file names the way a file manager orders them: runs of digits by value, letters
 * case-folded, then fixed tie-breakers so that two different names never compare equal.
 * NaturalOrder puts a locale collator in front of naturalLess and falls back to naturalLess for
 * names the collator calls equal. sortNaturally sorts with one such comparator.
 */
#include "NaturalOrder.h"

#include <algorithm>

namespace pictavon {

namespace {

// Only ASCII digits; other Unicode digits compare as letters.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The run of digits at `at`, without its leading zeros; `at` moves past it.
QStringView digitRun(QStringView text, qsizetype& at, qsizetype& zeros) {
    // Example: "007x" from 0 sets zeros to 2, returns "7" and leaves at on the x; "000" returns an
    // empty run with zeros 3.
    const qsizetype start = at;
    while (at < text.size() && text[at] == QLatin1Char('0')) {
        ++at;
    }
    zeros = at - start;
    const qsizetype significant = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return text.mid(significant, at - significant);
}

// Negative, zero or positive, as for strcmp; zero only for names that differ
// in case or in leading zeros alone.
int naturalCompare(QStringView a, QStringView b, int& tie) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype zerosA = 0;
            qsizetype zerosB = 0;
            const QStringView numberA = digitRun(a, i, zerosA);
            const QStringView numberB = digitRun(b, j, zerosB);
            // Without leading zeros, a longer run is a larger number: "2" against "10" gives -1.
            // Runs of equal length compare digit by digit, which is by value.
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size() ? -1 : 1;
            }
            if (const int digits = numberA.compare(numberB)) {
                return digits;
            }
            // Only the first difference in leading zeros is kept, fewer zeros first: "a7" before
            // "a007". A later difference in value still wins.
            if (tie == 0 && zerosA != zerosB) {
                tie = zerosA < zerosB ? -1 : 1;
            }
            continue;
        }
        const char32_t x = a[i].toCaseFolded().unicode();
        const char32_t y = b[j].toCaseFolded().unicode();
        if (x != y) {
            return x < y ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // When one name runs out, the shorter one comes first: "img" before "img2".
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

} // namespace

bool naturalLess(const QString& a, const QString& b) {
    int tie = 0;
    if (const int order = naturalCompare(a, b, tie)) {
        return order < 0;
    }
    if (tie != 0) {
        return tie < 0;
    }
    return a < b; // by code: "A.swf" before "a.swf"
}

NaturalOrder::NaturalOrder() {
    const QLocale locale;
    // A C locale gets no collator, so the order is naturalLess alone.
    if (locale.language() != QLocale::C) {
        collator_.emplace(locale);
        collator_->setNumericMode(true);
        collator_->setCaseSensitivity(Qt::CaseInsensitive);
    }
}

bool NaturalOrder::operator()(const QString& a, const QString& b) const {
    if (collator_) {
        if (const int order = collator_->compare(a, b)) {
            return order < 0;
        }
    }
    return naturalLess(a, b);
}

void sortNaturally(QStringList& names) {
    std::sort(names.begin(), names.end(), NaturalOrder());
}

} // namespace pictavon
