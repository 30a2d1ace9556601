#pragma once

#include "DBManager.h"

#include <QList>
#include <QObject>
#include <QUndoStack>

#include <memory>

// One open database: its store object, the undo stacks of the window's two sections, and
// typed signals that tell the views what changed. Sections change the database through the
// document (or change the store and say what they changed), so every view of the window
// follows. Lives on the main thread; the store object is handed to a worker only for the
// initial read, before any view uses it.
class DatabaseDocument : public QObject {
    Q_OBJECT
public:
    enum class Section { Use, Structure };

    // `bundlePath`: the "<name>.cardexo" folder.
    explicit DatabaseDocument(const QString& bundlePath, QObject* parent = nullptr);
    ~DatabaseDocument() override;

    DBManager& store() { return *store_; }
    const DBManager& store() const { return *store_; }
    // For the initial read on a worker thread.
    std::shared_ptr<DBManager> sharedStore() const { return store_; }
    const QString& bundlePath() const { return bundlePath_; }
    void setBundlePath(const QString& bundlePath) { bundlePath_ = bundlePath; }
    QUndoStack* undoStack(Section section);

    // Opens and reads the bundle on the calling thread; for the initial read.
    static bool read(DBManager& store, const QString& bundlePath);

    // Records. Each answers as the store does and signals only what really changed.
    qint64 addRecord(const RecordValues& values);
    bool addRecords(const QList<RecordValues>& records);
    bool modifyRecordFields(const QList<qint64>& fieldIds, const RecordValues& values,
                            qint64 recordId);
    bool deleteRecords(const QList<qint64>& recordIds);

    // For changes made directly through store(): tell the views.
    void recordsWereChanged(const QList<qint64>& recordIds);
    void structureWasChanged();
    void groupsWereChanged();
    void appearanceWasChanged();

    // Another store object wrote this bundle (a sync, a restore, an import): read it again.
    // Undo entries of the old contents no longer apply and are dropped. False, with the
    // contents as they were, when the bundle cannot be read.
    bool reloadFromDisk();

signals:
    void recordsInserted(const QList<qint64>& recordIds);
    void recordsChanged(const QList<qint64>& recordIds);
    void recordsRemoved(const QList<qint64>& recordIds);
    void structureChanged();
    void groupsChanged();
    void appearanceChanged();
    // Everything may have changed: views read the whole database again.
    void reloaded();

private:
    QString bundlePath_;
    std::shared_ptr<DBManager> store_;
    QUndoStack useStack_;
    QUndoStack structureStack_;
};
