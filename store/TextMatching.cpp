#include "TextMatching.h"

namespace TextMatching {

namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

enum class Test { Contains, BeginsWith, EndsWith, Equals };

bool run(Test test, QStringView haystack, QStringView needle, Qt::CaseSensitivity cs)
{
    switch (test) {
    case Test::Contains:
        return haystack.contains(needle, cs);
    case Test::BeginsWith:
        return haystack.startsWith(needle, cs);
    case Test::EndsWith:
        return haystack.endsWith(needle, cs);
    case Test::Equals:
        return haystack.compare(needle, cs) == 0;
    }
    return false;
}

bool compare(Test test, QStringView haystack, const QString& foldedNeedle)
{
    if (foldedNeedle.isEmpty() && test != Test::Equals)
        return false;
    // ASCII has no diacritics and folds by its own case-insensitive comparison: no copy.
    if (isAscii(haystack))
        return run(test, haystack, foldedNeedle, Qt::CaseInsensitive);
    return run(test, fold(haystack), foldedNeedle, Qt::CaseSensitive);
}

} // namespace

QString fold(QStringView text)
{
    if (isAscii(text))
        return text.toString().toLower();
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            stripped.append(c);
    }
    return stripped.toCaseFolded().normalized(QString::NormalizationForm_C);
}

bool contains(QStringView haystack, const QString& foldedNeedle)
{
    return compare(Test::Contains, haystack, foldedNeedle);
}

bool beginsWith(QStringView haystack, const QString& foldedNeedle)
{
    return compare(Test::BeginsWith, haystack, foldedNeedle);
}

bool endsWith(QStringView haystack, const QString& foldedNeedle)
{
    return compare(Test::EndsWith, haystack, foldedNeedle);
}

bool equals(QStringView haystack, const QString& foldedNeedle)
{
    return compare(Test::Equals, haystack, foldedNeedle);
}

} // namespace TextMatching
