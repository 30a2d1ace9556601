// The library deletes every entry of `Databases` that is not a bundle. Before any case runs,
// make sure that folder lies inside this process's temporary home; otherwise stop at once.
#include "TestSupport.h"

#include "FolderPaths.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class DataFolderGuard : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString home = QDir::cleanPath(testsupport::homeFolder());
        const QString databases = QDir::cleanPath(FolderPaths::databasesPath());
        if (home.isEmpty() || !home.startsWith(QStringLiteral("/tmp/")) ||
            !databases.startsWith(home + QLatin1Char('/'))) {
            std::fprintf(stderr, "Databases folder %s is not inside the test home %s\n",
                         qPrintable(databases), qPrintable(home));
            std::abort();
        }
    }
};

[[maybe_unused]] ::testing::Environment* const g_guard =
    ::testing::AddGlobalTestEnvironment(new DataFolderGuard);

} // namespace
