#pragma once

#include <QString>

// What every part of a store object shares: the bundle it is bound to and how far it opened.
// Only the bundle's open and rename (DBManager) change it; the parts read it.
class StoreCore {
public:
    StoreCore(const StoreCore&) = delete;
    StoreCore& operator=(const StoreCore&) = delete;

    static inline const QString kDatabaseFileName = QStringLiteral("database.db");
    static inline const QString kImagesFolderName = QStringLiteral("images");

    // True after a successful openDB with a path: records may be loaded and written.
    bool structureLoaded() const;
    // False for a bundle opened as it is (a copy, a merge or an export reading it): its file is
    // only read, nothing is mended or added in it.
    bool mayChangeFile() const { return structureLoaded() && !asItIs_; }

    const QString& dbName() const { return dbName_; } // folder name with extension
    const QString& dbPath() const { return dbPath_; }

    QString imagesPath() const;
    QString imagePath(qint64 imageId) const;
    QString fullResolutionImagePath(qint64 imageId) const; // the "_FR" copy

    // The store object as the notifications of its parts name their sender.
    const void* notificationSender() const { return sender_; }

protected:
    enum class State { Empty, Lazy, Open, OpenFailed };

    explicit StoreCore(const void* sender) : sender_(sender) {}
    ~StoreCore() = default;

    State state_ = State::Empty;
    bool asItIs_ = false;
    QString dbName_;
    QString dbPath_;

private:
    const void* sender_;
};
