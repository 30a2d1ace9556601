#include "DBWindowInfo.h"

#include <QRegularExpression>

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
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*,\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m.captured(i + 1).toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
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
