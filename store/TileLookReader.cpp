#include "TileLookReader.h"

#include "ColorText.h"
#include "DBManager.h"
#include "Pictures.h"
#include "SQLiteHelper.h"

#include <sqlite3.h>

#include <climits>

namespace TileLookReader {

namespace {
constexpr qint64 kPictureModeOfTile = 2;
} // namespace

TileLook read(const DBManager& store, int pixels, QByteArray& scratch)
{
    TileLook look;
    SqlConnection db = SQLiteHelper::openDbAtPath(store.dbPath());
    // Reaching into a large picture walks its whole chain of pages once: a few pages of cache
    // are reused all along instead of growing by the picture's size.
    if (db)
        sqlite3_exec(db.handle(), "PRAGMA cache_size = 16", nullptr, nullptr, nullptr);
    // The picture's type and length come from the row's header: the picture itself is read
    // below, only the rows kept when it is the program's own TIFF. Anything unusual is left to
    // the getters.
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT background_mode, background_color, typeof(bkg_img), "
                       "length(bkg_img) FROM layout_info WHERE rowid = 1"),
        db);
    bool rowRead = statement && statement.step() == SqlStatement::Step::Row;
    QString pictureType;
    qint64 pictureBytes = 0;
    if (rowRead) {
        look.backgroundMode = SQLiteHelper::integerFromColumn(0, statement); // NULL reads as 0
        look.backgroundColor =
            ColorText::toColor(SQLiteHelper::stringFromColumn(1, statement),
                               AppearanceStore::defaultBackgroundColor().toRgb());
        pictureType = SQLiteHelper::stringFromColumn(2, statement);
        pictureBytes = SQLiteHelper::integerFromColumn(3, statement);
        rowRead = statement.finalize();
    }
    if (!rowRead) {
        look.backgroundMode = store.appearance().getBackgroundMode();
        look.backgroundColor = store.appearance().getBackgroundColor();
    }
    look.whole = rowRead;

    bool iconRead = false;
    if (db) {
        SqlStatement icon =
            SQLiteHelper::prepareSql(QStringLiteral("SELECT img, length FROM icon"), db);
        if (icon && icon.step() == SqlStatement::Step::Row) {
            // A tile shows the icon small: a large one is read at a fraction of its size.
            const std::optional<QByteArray> bytes = SQLiteHelper::dataFromColumn(0, icon);
            if (bytes)
                look.icon = Pictures::decodeForSize(*bytes, pixels);
            iconRead = icon.finalize();
        }
    }
    if (!iconRead) {
        look.icon = store.datesAndIcon().getIcon();
        look.whole = false;
    }

    if (look.backgroundMode != kPictureModeOfTile)
        return look;
    if (rowRead && (pictureType == QLatin1String("null") ||
                    (pictureType == QLatin1String("blob") && pictureBytes == 0)))
        return look; // no picture, as the getter reads it
    bool pictureRead = false;
    sqlite3_blob* blob = nullptr;
    if (db && rowRead && pictureType == QLatin1String("blob") && pictureBytes < INT_MAX &&
        sqlite3_blob_open(db.handle(), "main", "layout_info", "bkg_img", 1, 0, &blob) ==
            SQLITE_OK &&
        sqlite3_blob_bytes(blob) == pictureBytes) {
        // The program's own TIFF gives up only the rows kept: most of the picture stays unread.
        const Pictures::ByteReader readBlob = [blob, pictureBytes](qint64 offset, char* into,
                                                                   qint64 size) {
            return offset >= 0 && size >= 0 && offset + size <= pictureBytes &&
                   sqlite3_blob_read(blob, into, int(size), int(offset)) == SQLITE_OK;
        };
        look.background = Pictures::decodeOwnTiffForSize(pictureBytes, readBlob, pixels);
        pictureRead = !look.background.isNull();
        if (!pictureRead) {
            scratch.resize(qsizetype(pictureBytes));
            if (sqlite3_blob_read(blob, scratch.data(), int(pictureBytes), 0) == SQLITE_OK) {
                look.background = Pictures::decodeForSize(
                    QByteArray::fromRawData(scratch.constData(), scratch.size()), pixels);
                pictureRead = true;
            }
        }
    }
    sqlite3_blob_close(blob); // harmless on null
    if (!pictureRead) {
        look.background = store.appearance().getBackgroundImageForSize(pixels);
        look.whole = false;
    }
    return look;
}

} // namespace TileLookReader
