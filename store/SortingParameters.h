#pragma once

#include <QVariantMap>

#include <optional>

// How a database's record list is sorted.
struct SortingParameters {
    qint64 fieldId = 1; // `f`: a field ID, -1 creation time, -2 modification time
    qint64 order = 0;   // `t`: 0 ascending, 1 descending

    bool operator==(const SortingParameters&) const = default;

    QVariantMap toMap() const;
    // Both keys must be there; nothing otherwise.
    static std::optional<SortingParameters> fromMap(const QVariantMap& map);
};
