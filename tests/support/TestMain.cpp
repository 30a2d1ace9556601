// Test entry for every test executable. Before Qt starts, HOME, TMPDIR and the XDG folders point
// at a fresh temporary folder: the program deletes foreign entries of its data folder, so no test
// may ever run against a real home.
#include "TestSupport.h"
#include "WorkPools.h"

#include "Alert.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {
std::string g_home;

const char* const kHomeFolders[] = {"/.local/share", "/.config", "/.cache", "/.runtime", "/.tmp"};

void makeHomeFolders()
{
    for (const char* folder : kHomeFolders)
        QDir().mkpath(QString::fromStdString(g_home + folder));
    QFile::setPermissions(QString::fromStdString(g_home + "/.runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The cases of one program may share a process (scripts/run-test-programs.py runs them so):
// each case starts from an empty home and no stored settings, as in a process of its own.
class FreshHomeForEachCase : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        Settings& settings = Settings::instance();
        const QStringList keys = QSettings(settings.fileName(), QSettings::IniFormat).allKeys();
        for (const QString& key : keys)
            settings.remove(key);
        settings.sync();
        QDir home(QString::fromStdString(g_home));
        for (const QString& entry : home.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot)) {
            const QString path = home.filePath(entry);
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
        makeHomeFolders();
    }
};
// No case runs for ever: one that runs past its limit, scaled as every wait of the tests is, ends
// its process with a message naming it. CTest's own limit is only the backstop of this one.
class CaseLimit : public ::testing::EmptyTestEventListener {
public:
    static constexpr int kCaseSeconds = 120;

    CaseLimit() : watch_([this] { watch(); }) {}
    ~CaseLimit() override
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        watch_.join();
    }

private:
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        const std::lock_guard lock(mutex_);
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(testsupport::scaled(kCaseSeconds * 1000));
        changed_.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const std::lock_guard lock(mutex_);
        name_.clear();
        changed_.notify_all();
    }
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            if (name_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const std::string name = name_;
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && name_ == name &&
                !ending_) {
                std::fprintf(stderr,
                             "\n%s ran longer than its limit of %d s (%d s x %.1f): ended\n",
                             name.c_str(), testsupport::scaled(kCaseSeconds * 1000) / 1000,
                             kCaseSeconds, testsupport::timeScale());
                std::fflush(stderr);
                std::_Exit(124);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string name_;
    std::chrono::steady_clock::time_point deadline_;
    bool ending_ = false;
    std::thread watch_;
};
} // namespace

QString testsupport::homeFolder()
{
    return QString::fromStdString(g_home);
}

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/cardexo-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) {
        perror("mkdtemp");
        return 2;
    }
    g_home = dir;
    const std::string data = g_home + "/.local/share";
    const std::string config = g_home + "/.config";
    const std::string cache = g_home + "/.cache";
    const std::string runtime = g_home + "/.runtime";
    // The program's own temporary folders (a restore's "CdxBackup") are fixed names below the
    // system's: each test process gets its own, so tests running side by side do not share them.
    const std::string tmp = g_home + "/.tmp";
    setenv("HOME", g_home.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    makeHomeFolders();

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As in the program: an alert or a dialog closing as the last window shown must not end the
    // event loops (a quit that waits for a run to end would then not wait).
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarsel"));
    QCoreApplication::setApplicationName(QStringLiteral("Cardexo"));
    Alert::TestHook::enable();
    // The runners hold the pools of some processes to one or two threads, as on a machine with
    // that many processors: no work may wait for work queued behind it on its own pool.
    const int poolThreads = qEnvironmentVariableIntValue("CARDEXO_TEST_POOL_THREADS");
    if (poolThreads > 0)
        Background::holdPoolsTo(poolThreads);
    // No test may reach another machine: every web address the program knows by default (the
    // version check, Dropbox, the help pages) points at a closed port of this one instead. A
    // test that needs a server sets its own address.
    QVariantMap loopback;
    for (auto it = settingsDefaults().begin(); it != settingsDefaults().end(); ++it) {
        QUrl address(it.value().toString());
        if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))
            continue;
        address.setScheme(QStringLiteral("http"));
        address.setHost(QStringLiteral("127.0.0.1"));
        address.setPort(9);
        loopback.insert(it.key(), address.toString());
    }
    Settings::instance().registerDefaults(loopback);

    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeForEachCase);
    auto* limit = new CaseLimit;
    ::testing::UnitTest::GetInstance()->listeners().Append(limit);
    const int rc = RUN_ALL_TESTS();
    delete ::testing::UnitTest::GetInstance()->listeners().Release(limit);
    QDir(QString::fromStdString(g_home)).removeRecursively();
    return rc;
}
