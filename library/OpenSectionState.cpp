#include "OpenSectionState.h"

#include "DBListModel.h"

#include "DBManager.h"
#include "MainThread.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QPointer>

OpenSectionState::OpenSectionState(QObject* parent)
    : QObject(parent), model_(new DBListModel(list_, this))
{
    // The segment shown is the logical NOT of the stored value.
    sortSegment_ = Settings::instance().intValue(SettingsKey::Sorting, 2) == 0 ? 1 : 0;
    observeNotifications();
}

OpenSectionState::~OpenSectionState()
{
    for (int token : std::as_const(observerTokens_))
        NotificationCenter::defaultCenter().removeObserver(token);
}

void OpenSectionState::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const QPointer<OpenSectionState> self(this);
    // The store posts on the thread that wrote the time, which may be a worker, and its short-
    // lived objects may be gone by the time the main thread runs: take the name now, apply later.
    observerTokens_.append(
        center.addObserver(NotificationName::DBEditDate, nullptr, [self](const Notification& n) {
            if (!n.sender)
                return;
            const QString name = static_cast<const DBManager*>(n.sender)->dbName();
            const QVariant when = n.userInfo.value(NotificationKey::DBEdit);
            const double seconds = when.metaType().id() == QMetaType::QDateTime
                                       ? when.toDateTime().toMSecsSinceEpoch() / 1000.0
                                       : when.toDouble();
            MainThread::post([self, name, seconds] {
                if (self)
                    self->dbEditDateChanged(name, seconds);
            });
        }));
    observerTokens_.append(center.addObserver(
        NotificationName::DBBackgroundChanged, nullptr, [self](const Notification& n) {
            // This one is queued until the poster's loop is idle: a short-lived store object
            // may be gone by then, so a name in the announcement itself comes first.
            const QString& nameKey = NotificationKey::DBName;
            QVariantMap changes = n.userInfo;
            const QString name =
                changes.contains(nameKey)
                    ? changes.take(nameKey).toString()
                    : (n.sender ? static_cast<const DBManager*>(n.sender)->dbName() : QString());
            if (name.isEmpty())
                return;
            MainThread::post([self, name, changes] {
                if (self)
                    self->dbBackgroundChanged(name, changes);
            });
        }));
    observerTokens_.append(center.addObserver(
        NotificationName::NewDatabaseCreated, nullptr, this, [this](const Notification& n) {
            emit databaseMadeFromGroup(
                n.userInfo.value(NotificationKey::NewDatabaseName).toString());
        }));
}

DBEntry* OpenSectionState::entryNamed(const QString& bundleName) const
{
    const int row = list_.indexOfName(bundleName);
    return row < 0 ? nullptr : list_.at(row).get();
}

int OpenSectionState::rowOf(const DBEntry* entry) const
{
    return entry ? list_.indexOf(entry) : -1;
}

void OpenSectionState::sortOrderChanged(int segment)
{
    sortSegment_ = segment;
    reorderTiles();
    Settings::instance().setValue(SettingsKey::Sorting, segment == 0 ? 1 : 0);
}

void OpenSectionState::reorderTiles()
{
    model_->reorder([this] { list_.sort(sortSegment_); });
}

void OpenSectionState::applyPictures(const LibraryEntryReader::Pictures& pictures)
{
    const int row = list_.indexOfName(pictures.name);
    if (row < 0)
        return;
    DBEntry& entry = *list_.at(row);
    if (entry.picturesRequest != pictures.request)
        return; // a later read was asked for: this one may hold older pictures
    entry.backgroundMode = pictures.backgroundMode;
    entry.backgroundColor = pictures.backgroundColor;
    entry.icon = pictures.icon;
    entry.backgroundImage = pictures.background;
    entry.picturesLoaded = true;
    model_->refresh(row);
}

bool OpenSectionState::picturesPending() const
{
    for (const LibraryList::EntryPtr& e : list_.entries()) {
        if (!e->picturesLoaded)
            return true;
    }
    return false;
}

void OpenSectionState::dbEditDateChanged(const QString& bundleName, double editSeconds)
{
    const int row = list_.indexOfName(bundleName);
    if (row < 0)
        return;
    list_.at(row)->edited = editSeconds;
    model_->refresh(row);
    reorderTiles();
}

void OpenSectionState::dbBackgroundChanged(const QString& bundleName, const QVariantMap& changes)
{
    const int row = list_.indexOfName(bundleName);
    if (row < 0)
        return;
    const LibraryList::EntryPtr& entry = list_.at(row);
    entry->apply(changes);
    entry->backgroundImage = LibraryEntryReader::tileSizedBackground(entry->backgroundImage);
    entry->icon = LibraryEntryReader::tileSizedIcon(entry->icon);
    model_->refresh(row);
    // Announcements are folded while they wait (the last one of a burst wins) and a read under
    // way may have started before this change: read the stored look once more.
    emit lookChanged(entry);
}

#include "moc_OpenSectionState.cpp"
