/*
 * Helpers and the fixture shared by the cloud tests: writing files, listing a folder tree relative
 * to its root, spotting "_temp" names, searching the fake server's request log, making repeatable
 * byte data and reading files back. DropboxTest::SetUp starts a FakeDropboxLink and keeps raw
 * pointers to its server, token store and client. These stay valid only until TearDown resets the
 * link. SetUp also installs a static account-check hook that counts calls, and TearDown removes it
 * first.
 */
#include "CloudTestSupport.h"

#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool writeTestFile(const QString& path, const QByteArray& data)
{
    // Makes every missing parent folder; the result is not checked because the open below fails
    // anyway if the folder is absent.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as failure, not only a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QStringList cloudtest::tree(const QString& root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next().mid(root.size());
    // Sorted so results compare equal whatever order the iterator visits entries in.
    paths.sort();
    return paths;
}

bool cloudtest::anyTemp(const QStringList& paths)
{
    for (const QString& path : paths)
        if (path.contains(QLatin1String("_temp")))
            return true;
    return false;
}

bool cloudtest::requested(FakeDropbox& server, const QString& endpoint)
{
    for (const QJsonValue& entry : server.log())
        if (entry[QStringLiteral("endpoint")] == endpoint)
            return true;
    return false;
}

QByteArray cloudtest::pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 7 % 251);
    return data;
}

void DropboxTest::SetUp()
{
    link_ = std::make_unique<FakeDropboxLink>(serverOptions());
    ASSERT_TRUE(link_->start()) << link_->errorText().toStdString();
    // The server, store and client are owned by link_ and die with it in TearDown.
    server_ = &link_->server();
    store_ = &link_->store();
    client_ = &link_->client();
    // The hook is static and captures this, so it must be cleared before the fixture goes.
    DropboxController::setAccountCheck([this] { ++accountChecks_; });
}

void DropboxTest::TearDown()
{
    DropboxController::setAccountCheck({});
    link_.reset();
}

std::unique_ptr<DropboxController> DropboxTest::gateway()
{
    auto gateway = std::make_unique<DropboxController>();
    gateway->setImportDelegate(&delegate_);
    gateway->setExportDelegate(&delegate_);
    return gateway;
}

bool DropboxTest::finish(DropboxController& gateway, int timeoutMs)
{
    // The report is posted before the worker ends, so it has arrived once the job has ended.
    return testsupport::waitUntil([&] { return !gateway.isRunning(); }, timeoutMs);
}

QString DropboxTest::makeBundle(const QString& name, const QStringList& pictures)
{
    const QString bundle = local_.filePath(name + QStringLiteral(".cardexo"));
    QDir().mkpath(bundle + QStringLiteral("/images"));
    QFile db(bundle + QStringLiteral("/database.db"));
    db.open(QIODevice::WriteOnly);
    db.write("SQLite format 3\0 database of " + name.toUtf8());
    db.close();
    for (const QString& picture : pictures) {
        QFile file(bundle + QStringLiteral("/images/") + picture);
        file.open(QIODevice::WriteOnly);
        // A picture's size follows its name: "1.jpg" gives 3005 bytes of char(5) plus its 5 name
        // bytes, 3010 in all.
        file.write(QByteArray(3000 + picture.size(), char(picture.size())) + picture.toUtf8());
    }
    return bundle;
}

QString DropboxTest::remote(const QString& path) const
{
    // The fake server keeps the remote tree in a local folder, so `path` needs a leading "/".
    return server_->root() + path;
}

QByteArray DropboxTest::contents(const QString& path)
{
    QFile file(path);
    // A sentinel rather than an empty array, so a missing file fails comparisons against empty
    // data and shows in the failure output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
