#pragma once

#include <QString>
#include <QVariantMap>

// A font the companion device shows a database with.
struct FontPreference {
    QString name = QStringLiteral("Helvetica"); // `n`
    double size = 14;                           // `s`: points

    bool operator==(const FontPreference&) const = default;

    QVariantMap toMap() const;
    // Missing or unusable entries keep the defaults.
    static FontPreference fromMap(const QVariantMap& map);
};
