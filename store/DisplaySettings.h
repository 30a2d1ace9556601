#pragma once

#include "FontPreference.h"
#include "FontValue.h"
#include "SQLiteHelper.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

// Every display setting of a database at once, as the merge of two copies chooses them.
struct DisplaySettings {
    QDateTime creation;
    QDateTime edit;
    QImage icon; // null: no icon
    QImage backgroundImage;
    qint64 backgroundMode = 0;
    QColor backgroundColor;
    std::optional<FontValue> labelFont;
    QColor labelColor;
    std::optional<FontValue> textFont;
    QColor textColor;
    bool labelShadow = false;
    QColor labelShadowColor;
    bool textShadow = false;
    QColor textShadowColor;
    bool createEditDateDisplay = true;
    FontPreference companionLabelFont;
    FontPreference companionValueFont;
    QImage companionBackgroundImage;
    qint64 companionBackgroundSource = 0;
};

namespace DisplaySettingsStore {

// Writes `settings` into the bundle at `bundlePath` in one transaction, in the rows and formats
// the single setters of DBManager use, every change time stamped now; posts no notification.
// Answers false, having written nothing, when any part cannot be stored.
bool write(const QString& bundlePath, const DisplaySettings& settings);

// The columns of `table` that are missing are added; false when that fails.
bool addMissingColumns(const QString& table, const QStringList& columns, SqlConnection& db);
// Makes sure the `icon` table exists with its row.
bool checkIconTable(SqlConnection& db);
// "img" and "length" for a picture column pair: zeros for a null image, nothing when the
// picture cannot be encoded.
std::optional<SqlAssignments> pictureAssignments(const QImage& image, const QString& column,
                                                 const QString& lengthColumn);

} // namespace DisplaySettingsStore
