/*
 * Matches text while ignoring case and diacritics. fold() lowers plain ASCII text as it stands,
 * and otherwise decomposes the text, drops its non-spacing marks, case-folds and recomposes it.
 * The four public tests pass a haystack and an already folded needle to compare(). compare() takes
 * an ASCII path without copying when the haystack is plain ASCII, and folds the haystack first
 * otherwise.
 */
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

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// `needle` is folded ASCII, so it is lower case: each haystack character is lowered as it is
// compared, without a copy.
bool asciiMatchAt(QStringView haystack, qsizetype at, QStringView needle)
{
    for (qsizetype j = 0; j < needle.size(); ++j) {
        if (lowerAscii(haystack[at + j].unicode()) != needle[j].unicode())
            return false;
    }
    return true;
}

bool runAscii(Test test, QStringView haystack, QStringView needle)
{
    // This is negative when the needle is longer, so the tests below fail. For a 3-character
    // haystack and a 5-character needle, room is -2, the Contains loop never runs and the answer
    // is false.
    const qsizetype room = haystack.size() - needle.size();
    switch (test) {
    case Test::Contains:
        for (qsizetype i = 0; i <= room; ++i) {
            if (asciiMatchAt(haystack, i, needle))
                return true;
        }
        return false;
    case Test::BeginsWith:
        return room >= 0 && asciiMatchAt(haystack, 0, needle);
    case Test::EndsWith:
        return room >= 0 && asciiMatchAt(haystack, room, needle);
    case Test::Equals:
        return room == 0 && asciiMatchAt(haystack, 0, needle);
    }
    return false;
}

bool run(Test test, QStringView haystack, QStringView needle)
{
    switch (test) {
    case Test::Contains:
        return haystack.contains(needle);
    case Test::BeginsWith:
        return haystack.startsWith(needle);
    case Test::EndsWith:
        return haystack.endsWith(needle);
    case Test::Equals:
        return haystack == needle;
    }
    return false;
}

bool compare(Test test, QStringView haystack, const QString& foldedNeedle)
{
    // An empty needle still takes part in Equals: it matches only an empty haystack, where room is
    // 0 and no character is compared.
    if (foldedNeedle.isEmpty() && test != Test::Equals)
        return false;
    // ASCII has no diacritics and folds to ASCII: an ASCII text is compared as it stands, and
    // holds no folded character beyond ASCII.
    if (isAscii(haystack))
        return isAscii(foldedNeedle) && runAscii(test, haystack, foldedNeedle);
    // A haystack with diacritics is folded before the plain test, so "Été" becomes "ete" and
    // equals the folded needle "ete".
    return run(test, fold(haystack), foldedNeedle);
}

} // namespace

QString fold(QStringView text)
{
    if (isAscii(text))
        return text.toString().toLower();
    // Decomposition splits "é" into "e" and a combining accent, a non-spacing mark that the loop
    // below drops.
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
