/*
 * Converts a library entry to and from its dictionary form with the short keys. toMap() writes
 * each field under its key and turns a null picture into an empty QVariant. apply() reads back
 * only the keys a change carries and leaves every other field as it was. Times and pictures can
 * arrive in more than one form, so two helpers bring them to seconds and to QImage.
 */
#include "DBEntry.h"

#include <QDateTime>
#include <QPixmap>

QString DBEntry::nameWithoutExtension(const QString& bundleName)
{
    const int dot = bundleName.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a name that starts with its only dot whole, and no dot (-1) leaves it
    // unchanged; "Notes.db" has dot 5 and gives "Notes".
    return dot > 0 ? bundleName.left(dot) : bundleName;
}

QString DBEntry::displayName() const
{
    return nameWithoutExtension(name);
}

QVariantMap DBEntry::toMap() const
{
    return {{QStringLiteral("DBName"), name},
            {QStringLiteral("DBCre"), created},
            {QStringLiteral("DBEdit"), edited},
            {QStringLiteral("DBBackgroundMode"), backgroundMode},
            {QStringLiteral("DBBackgroundColor"), backgroundColor},
            {QStringLiteral("DBImage"), backgroundImage.isNull() ? QVariant() : backgroundImage},
            {QStringLiteral("DBIcon"), icon.isNull() ? QVariant() : icon},
            {QStringLiteral("lock"), isLocked()}};
}

namespace {
// A time arrives as a date or as seconds since 1970.
double secondsOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toMSecsSinceEpoch() / 1000.0;
    return value.toDouble();
}

QImage imageOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QImage)
        return value.value<QImage>();
    if (value.metaType().id() == QMetaType::QPixmap)
        return value.value<QPixmap>().toImage();
    // Any other type gives a null image, which toMap() writes back as an empty QVariant.
    return QImage();
}
} // namespace

void DBEntry::apply(const QVariantMap& changes)
{
    // Keys not tested below fall through every branch and change nothing.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("DBBackgroundMode"))
            backgroundMode = it.value().toInt();
        else if (key == QLatin1String("DBBackgroundColor"))
            backgroundColor = it.value().value<QColor>();
        else if (key == QLatin1String("DBImage"))
            backgroundImage = imageOf(it.value());
        else if (key == QLatin1String("DBIcon"))
            icon = imageOf(it.value());
        else if (key == QLatin1String("DBEdit"))
            edited = secondsOf(it.value());
        else if (key == QLatin1String("DBCre"))
            created = secondsOf(it.value());
    }
}
