#pragma once

#include "AppearanceStore.h"
#include "CalculationStore.h"
#include "CalculationToken.h"
#include "CompanionStore.h"
#include "DatesAndIconStore.h"
#include "FieldDefinition.h"
#include "FieldOrderEntry.h"
#include "FieldValue.h"
#include "FontPreference.h"
#include "FontValue.h"
#include "GroupEntry.h"
#include "GroupMember.h"
#include "GroupTable.h"
#include "PlainGroupStore.h"
#include "RecordDict.h"
#include "RecordStore.h"
#include "SQLiteHelper.h"
#include "SmartGroupStore.h"
#include "SmartRule.h"
#include "SortingParameters.h"
#include "StoreCore.h"
#include "StructureStore.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The store object of one database bundle: a folder "<name>.cardexo" holding `database.db`
// and `images`. It keeps the structure, the records and the groups in memory; every operation
// opens the file, works and closes it again. Results are true/false, an ID or -1, or an empty
// value; nothing throws. One thread at a time may use an object; several objects may work on
// one bundle at once.
//
// It is made of one part per concern, each with its own header, and a caller names the part it
// uses (`db.records().addRecordToDb(...)`): the fields (StructureStore), the records
// (RecordStore), calculation fields (CalculationStore), the list of groups (GroupTable), plain
// groups' members (PlainGroupStore), smart groups' rules and members (SmartGroupStore), dates and
// icon (DatesAndIconStore), the card's look and the sorting (AppearanceStore) and the companion's
// display settings (CompanionStore). The bundle it is bound to (StoreCore) is this object's own.
// The parts share this object's bundle and lists and reach each other only through what they
// were given here; this class opens the bundle and upgrades old files.
class DBManager : public StoreCore {
public:
    DBManager();
    ~DBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    // Told how far the picture conversion of an old file is: `done` of `total` pictures. False
    // stops it: the pictures not converted yet stay as they are, readable all the same.
    using UpgradeProgress = std::function<bool(qsizetype done, qsizetype total)>;

    // Binds to the bundle, adds missing columns and tables, upgrades an old file once and loads
    // the structure.
    // A null path empties the object and answers true. A bundle without its file, or whose
    // file cannot be read through or holds more than the program puts there (triggers, views,
    // other tables…), answers false with the file unchanged; no file is made.
    bool openDB(const QString& bundlePath, const UpgradeProgress& progress = {});
    // The same open, but an old file keeps its pictures and its version: for a copy, a merge or
    // an export, which read a bundle on someone's behalf and leave the upgrade to the window's
    // own open (which shows it and can stop it).
    bool openDBAsItIs(const QString& bundlePath);
    // The window's open, for a caller that reads every record right after (`records().
    // loadDbData()`): when the open changes nothing in the file, that read meets a damaged page
    // of the records as surely as a walk through them here would, so the walk is left out.
    bool openDBToReadAll(const QString& bundlePath, const UpgradeProgress& progress = {});
    // openDBAsItIs() for a caller that reads every record right after, as openDBToReadAll().
    bool openDBAsItIsToReadAll(const QString& bundlePath);
    // The last open met an old file and left its pictures as they were.
    bool picturesAwaitUpgrade() const { return picturesAwaitUpgrade_; }
    // Rewrites one picture file as the upgrade does (JPEG); a picture that cannot be read, or is
    // past the decoder's bounds, stays as it is. False only when the new file cannot be written.
    static bool convertPictureToJpeg(const QString& path);
    // Binds without loading anything, for readers of dates, icon and appearance.
    bool openDBLazy(const QString& bundlePath);

    // After the bundle folder was moved to `newName` in the same parent folder.
    void renameDB(const QString& newName);
    [[nodiscard]] bool setUserVersion(qint64 version);
    // Deletes the picture files that no record names; answers whether the sweep ran.
    [[nodiscard]] bool removeDanglingImages();
    // Of the picture file names `names`, those that a record names (a full-resolution copy goes
    // with its picture); nothing when the records could not be read, or before `openDB`.
    std::optional<QStringList> usedPictures(const QStringList& names) const;

    StructureStore& structure() { return structure_; }
    const StructureStore& structure() const { return structure_; }
    RecordStore& records() { return records_; }
    const RecordStore& records() const { return records_; }
    CalculationStore& calculations() { return calculations_; }
    const CalculationStore& calculations() const { return calculations_; }
    GroupTable& groupTable() { return groupTable_; }
    const GroupTable& groupTable() const { return groupTable_; }
    PlainGroupStore& plainGroups() { return plainGroups_; }
    const PlainGroupStore& plainGroups() const { return plainGroups_; }
    SmartGroupStore& smartGroups() { return smartGroups_; }
    const SmartGroupStore& smartGroups() const { return smartGroups_; }
    DatesAndIconStore& datesAndIcon() { return datesAndIcon_; }
    const DatesAndIconStore& datesAndIcon() const { return datesAndIcon_; }
    AppearanceStore& appearance() { return appearance_; }
    const AppearanceStore& appearance() const { return appearance_; }
    CompanionStore& companion() { return companion_; }
    const CompanionStore& companion() const { return companion_; }

private:
    void resetForOpen();
    enum class Then { Nothing, ReadAll };
    bool open(const QString& bundlePath, const UpgradeProgress& progress, bool upgrade,
              Then then = Then::Nothing);
    bool loadStructure(SqlConnection& db, FieldStructure& into);
    bool checkStructureColumns(SqlConnection& db);
    static bool recordsReadable(SqlConnection& db);
    void handleOldVersion(qint64 version, const UpgradeProgress& progress);
    bool removeDanglingImagesInDatabase(SqlConnection& db);
    std::optional<QStringList> unusedAmong(SqlConnection& db, const QStringList& entries) const;
    void convertImagesToJPEG(const UpgradeProgress& progress);

    StructureStore structure_;
    RecordStore records_;
    CalculationStore calculations_;
    GroupTable groupTable_;
    PlainGroupStore plainGroups_;
    SmartGroupStore smartGroups_;
    DatesAndIconStore datesAndIcon_;
    AppearanceStore appearance_;
    CompanionStore companion_;
    bool picturesAwaitUpgrade_ = false;
};
