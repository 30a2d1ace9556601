// Test entry for every test executable. Before Qt starts, HOME, TMPDIR and the XDG folders point
// at a fresh temporary folder: the program deletes foreign entries of its data folder, so no test
// may ever run against a real home.
#include "TestSupport.h"

#include "Alert.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
std::string g_home;
}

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
    for (const auto& p : {data, config, cache, runtime, tmp})
        QDir().mkpath(QString::fromStdString(p));
    QFile::setPermissions(QString::fromStdString(runtime),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarsel"));
    QCoreApplication::setApplicationName(QStringLiteral("Cardexo"));
    Alert::TestHook::enable();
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

    const int rc = RUN_ALL_TESTS();
    QDir(QString::fromStdString(g_home)).removeRecursively();
    return rc;
}
