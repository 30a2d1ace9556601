// The scanners that read numbers, dates, colours and fonts from stored text.
#include "ColorText.h"
#include "FontValue.h"
#include "FuzzCheck.h"
#include "SmartGroupMatcher.h"
#include "SmartRule.h"
#include "TextMatching.h"
#include "ValueConversions.h"

#include <QColor>
#include <QLocale>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    (void)ValueConversions::boolNumberFromString(text);
    (void)ValueConversions::doubleNumberFromString(text);
    (void)ValueConversions::timeNumberFromString(text);
    (void)ValueConversions::dateNumberFromString(text);
    (void)ValueConversions::doubleNumberFromDateArray({text, text});
    (void)wholeNumberFromValue(text);
    (void)SmartGroupMatcher::ruleNumber(text, QLocale::c());
    (void)SmartGroupMatcher::ruleNumber(text, QLocale(QLocale::German));

    // Stored once, a colour's text reads back as the same colour.
    const QColor color = ColorText::toColor(text, Qt::darkCyan);
    const QColor stored = ColorText::toColor(ColorText::fromColor(color), Qt::black);
    FUZZ_CHECK(ColorText::toColor(ColorText::fromColor(stored), Qt::black) == stored);

    if (const auto font = FontValue::fromStoredText(text)) {
        FUZZ_CHECK(font->pointSize >= 8 && font->pointSize <= 40);
        (void)font->storedText();
    }

    const QString folded = TextMatching::fold(text);
    FUZZ_CHECK(folded.isEmpty() || TextMatching::contains(text, folded));

    // The leading bytes as a number of seconds, as a decoded rule may hold any double.
    if (size >= sizeof(double)) {
        double seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        (void)wholeNumberFromValue(seconds);
        for (qint64 type : {3, 4, 5, 6, 8}) {
            const SmartRule rule{1, type, 3, QVariantList{seconds, -seconds}};
            const SmartGroupMatcher matcher({rule, SmartRule{1, type, 0, seconds}}, 1);
            (void)matcher.matches(QVariantMap{{"1", text}});
        }
    }
    return 0;
}
