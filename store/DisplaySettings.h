#pragma once

#include "FontPreference.h"
#include "FontValue.h"
#include "SQLiteHelper.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>
#include <utility>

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

// A picture of the display settings as a bundle holds it, decoded only when asked for: the
// merge keeps one side's and need not decode the other's.
class StoredPicture {
public:
    StoredPicture() = default;
    // `unread`: what a picture that could not be read stands for.
    explicit StoredPicture(QImage unread) : unread_(std::move(unread)) {}
    // Read: `bytes` as the column held them, nothing for NULL.
    void setRead(std::optional<QByteArray> bytes);
    // Null when the bytes are missing or are no picture.
    QImage image() const;

private:
    bool read_ = false;
    std::optional<QByteArray> bytes_;
    QImage unread_;
};

// The display settings of one copy, each group with the time it last changed (invalid: never),
// as the merge compares two copies. The pictures of `settings` stay null; theirs are below.
struct StoredDisplaySettings {
    DisplaySettings settings;
    StoredPicture icon;
    StoredPicture backgroundImage;
    StoredPicture companionBackgroundImage;
    QDateTime iconDate;
    QDateTime backgroundDate;
    QDateTime layoutDate; // the card's fonts, colours and shadows
    QDateTime companionFontsDate;
    QDateTime companionBackgroundDate;
};

namespace DisplaySettingsStore {

// Reads every display setting of the bundle at `bundlePath` over one connection, each as the
// single getter of DBManager answers it, defaults included. Changes nothing in the file: a card
// column the getters would add first reads as the empty value they would then find.
StoredDisplaySettings read(const QString& bundlePath);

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
