#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

class DBWindowManager;

// One database of the library list. The tile draws it; the controller keeps it in display order.
struct DBEntry {
    QString name;                      // "DBName": bundle folder name with its extension
    double created = -1;               // "DBCre": seconds since 1970, -1 when unknown
    double edited = -1;                // "DBEdit": seconds since 1970, -1 when never edited
    int backgroundMode = 0;            // "DBBackgroundMode": 0 standard, 1 colour, 2 picture
    QColor backgroundColor;            // "DBBackgroundColor"
    QImage backgroundImage;            // "DBImage": null image for the null marker
    QImage icon;                       // "DBIcon": null image for the null marker
    QPointer<DBWindowManager> manager; // "DBManager": the open window, absent while closed
    // The icon and the background picture arrive after the list is shown (they are read off
    // the main thread); until then the tile shows the document shape alone.
    bool picturesLoaded = false;
    int picturesRequest = 0; // the read whose result is still wanted

    // "lock": held while Dropbox exports upload this bundle. Each export holds its own lock and
    // lets go of its own only, so one export ending never unlocks a bundle another still uploads.
    bool isLocked() const { return !lockHolders.isEmpty(); }
    void lock(const void* holder) { lockHolders.insert(holder); }
    void unlock(const void* holder) { lockHolders.remove(holder); }
    QSet<const void*> lockHolders;

    bool isOpen() const { return !manager.isNull(); }
    // The name shown and asked for: "DBName" without its extension.
    QString displayName() const;

    // The dictionary form with the short keys; "DBManager" is left out (it is no value).
    QVariantMap toMap() const;
    // Applies the keys a change announcement carries ("DBBackgroundMode", "DBBackgroundColor",
    // "DBImage", "DBIcon", "DBEdit", "DBCre"); other keys are ignored.
    void apply(const QVariantMap& changes);

    static QString nameWithoutExtension(const QString& bundleName);
};
