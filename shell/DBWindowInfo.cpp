#include "DBWindowInfo.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace {
QString number(double value)
{
    // Whole points print without a fraction, as the rectangle text does.
    if (std::floor(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 17);
}
} // namespace

QString rectToString(const QRectF& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

std::optional<QRectF> rectFromString(const QString& text)
{
    // "{{x, y}, {w, h}}", with spaces between its parts. Read by hand: the main window's frame is
    // read at every start, where compiling a regular expression would cost more than the reading.
    qsizetype at = 0;
    const auto skipSpaces = [&] {
        while (at < text.size() &&
               (text.at(at) == u' ' || (text.at(at) >= u'\t' && text.at(at) <= u'\r')))
            ++at;
    };
    const auto symbol = [&](char16_t expected) {
        skipSpaces();
        if (at == text.size() || text.at(at) != expected)
            return false;
        ++at;
        return true;
    };
    const auto number = [&](double& value) {
        skipSpaces();
        const qsizetype start = at;
        while (at < text.size() && QStringView(u"+-0123456789.eE").contains(text.at(at)))
            ++at;
        bool ok = false;
        value = QStringView(text).sliced(start, at - start).toDouble(&ok);
        return at > start && ok && std::isfinite(value);
    };
    double v[4];
    if (!symbol(u'{') || !symbol(u'{') || !number(v[0]) || !symbol(u',') || !number(v[1]) ||
        !symbol(u'}') || !symbol(u',') || !symbol(u'{') || !number(v[2]) || !symbol(u',') ||
        !number(v[3]) || !symbol(u'}') || !symbol(u'}'))
        return std::nullopt;
    skipSpaces();
    if (at != text.size())
        return std::nullopt;
    return QRectF(v[0], v[1], v[2], v[3]);
}

QVariantMap DBWindowInfo::toMap() const
{
    return {{QStringLiteral("n"), name},
            {QStringLiteral("f"), rectToString(frame)},
            {QStringLiteral("s"), section}};
}

DBWindowInfo DBWindowInfo::fromMap(const QVariantMap& map)
{
    DBWindowInfo info;
    info.name = map.value(QStringLiteral("n")).toString();
    info.frame = rectFromString(map.value(QStringLiteral("f")).toString()).value_or(QRectF());
    info.section = map.value(QStringLiteral("s")).toInt();
    return info;
}

QRectF DBWindowInfo::savedFrameFromWindow(const QRect& window)
{
    if (window.isNull())
        return QRectF(0, 0, 0, 0);
    // Top-left origin: raising the bottom edge only shortens the rectangle.
    return QRectF(window.x(), window.y(), window.width(), window.height() - kToolbarBand);
}

std::optional<QRect> DBWindowInfo::windowFrameFromSaved(const QRectF& saved)
{
    if (saved.width() < kMinimumWidth || saved.height() < kMinimumHeight)
        return std::nullopt;
    // The toolbar band is part of the window here, so it goes back below the stored rectangle;
    // without it every save and restore would shrink the window by 54 points.
    return QRect(qRound(saved.x()), qRound(saved.y()), qRound(saved.width()),
                 qRound(saved.height()) + kToolbarBand);
}

QSize DBWindowInfo::smallestWindow(const QSize& room)
{
    return QSize(std::min(kMinimumWidth, room.width()),
                 std::min(kMinimumHeight + kToolbarBand, room.height()))
        .expandedTo(QSize(0, 0));
}
