#pragma once

#include "DropboxClient.h"
#include "DropboxController.h"
#include "DropboxDelegates.h"
#include "DropboxTokenStore.h"
#include "FakeDropbox.h"
#include "FakeDropboxLink.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Writes `data` into a new file at `path`, making its folder.
bool writeTestFile(const QString& path, const QByteArray& data);
namespace cloudtest {
// Every path under `root`, relative, sorted.
QStringList tree(const QString& root);
bool anyTemp(const QStringList& paths);
// The server was asked for `endpoint` at least once.
bool requested(FakeDropbox& server, const QString& endpoint);
// `size` bytes in a pattern that repeats every 251 bytes.
QByteArray pattern(qint64 size);
// What one transfer reported.
struct Transfer {
    std::optional<DropboxResult> result;
    QList<QPair<qint64, qint64>> progress;
};
} // namespace cloudtest

// Every report and progress message of a gateway, in order.
class RecordingDelegate : public DropboxImportDelegate, public DropboxExportDelegate {
public:
    QStringList reports;
    QList<DropboxListEntry> list;
    DownloadOutcome outcome;
    QStringList exported;
    QList<UploadItem> notExported;
    QString message;
    QString folder;
    QStringList names;
    QList<qint64> values;
    double increase = 0;

    void updateProgressNameAndValue(const QString& name, qint64 value) override
    {
        names << name;
        values << value;
    }
    void updateProgressIncrease(double by) override { increase += by; }
    void dropboxControllerGetListError(DropboxController*) override { reports << "listError"; }
    void dropboxControllerGetListAborted(DropboxController*) override { reports << "listAborted"; }
    void dropboxControllerDidGetList(DropboxController*,
                                     const QList<DropboxListEntry>& entries) override
    {
        reports << "list";
        list = entries;
    }
    void dropboxControllerDidImport(DropboxController*, const QStringList& imported) override
    {
        reports << "import";
        outcome.imported = imported;
    }
    void dropboxControllerDidImportWithErrors(DropboxController*, const DownloadOutcome& o) override
    {
        reports << "importErrors";
        outcome = o;
    }
    void dropboxControllerDidImportAborted(DropboxController*, const DownloadOutcome& o) override
    {
        reports << "importAborted";
        outcome = o;
    }
    void dropboxControllerDidImportBackup(DropboxController*, const QString& f) override
    {
        reports << "backupImported";
        folder = f;
    }
    void dropboxControllerDidImportBackupWithErrors(DropboxController*, const QString& f) override
    {
        reports << "backupImportErrors";
        folder = f;
    }
    void dropboxControllerDidImportBackupAborted(DropboxController*, const QString& f) override
    {
        reports << "backupImportAborted";
        folder = f;
    }
    void dropboxControllerDidExport(DropboxController*) override { reports << "export"; }
    void dropboxControllerDidExportWithErrors(DropboxController*, const QStringList& done,
                                              const QList<UploadItem>& notDone) override
    {
        reports << "exportErrors";
        exported = done;
        notExported = notDone;
    }
    void dropboxControllerDidExportAborted(DropboxController*) override
    {
        reports << "exportAborted";
    }
    void dropboxControllerDidBackup(DropboxController*) override { reports << "backup"; }
    void dropboxControllerDidBackupWithErrors(DropboxController*, const QString& m) override
    {
        reports << "backupErrors";
        message = m;
    }
    void dropboxControllerDidBackupAborted(DropboxController*) override
    {
        reports << "backupAborted";
    }
};

// A fake Dropbox on 127.0.0.1, the program's settings pointed at it, and a linked client whose
// token store is in memory.
class DropboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual FakeDropbox::Options serverOptions() const { return {}; }
    static FakeDropbox::Options withPageSize(int entries)
    {
        FakeDropbox::Options options;
        options.pageSize = entries;
        return options;
    }
    static FakeDropbox::Options overTls()
    {
        FakeDropbox::Options options;
        options.tls = true;
        return options;
    }

    // A gateway reporting to `delegate`.
    std::unique_ptr<DropboxController> gateway();
    // Runs the event loop until the gateway's job has ended.
    bool finish(DropboxController& gateway, int timeoutMs = 15000);

    // A bundle "<name>.cardexo" in a local folder, with a database file and the pictures named.
    QString makeBundle(const QString& name, const QStringList& pictures);
    QString localFolder() const { return local_.path(); }
    QString remote(const QString& path) const;
    static QByteArray contents(const QString& path);

    std::unique_ptr<FakeDropboxLink> link_;
    FakeDropbox* server_ = nullptr;
    MemoryTokenStore* store_ = nullptr;
    DropboxClient* client_ = nullptr;
    RecordingDelegate delegate_;
    QTemporaryDir local_;
    int accountChecks_ = 0;
};
