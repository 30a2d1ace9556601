// Where launches meet: the socket's folder when the system gives no runtime folder, and what a
// launch does with a folder or socket of another account.
#include "SingleInstance.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

// Used as the owner of folders and sockets so that they belong to an account other than the
// test's; chown to it needs root.
constexpr uid_t kOtherAccount = 65534;

// lstat does not follow links, so a link reports its own mode. Masking with 07777 keeps only the
// permission bits, and 0 is answered when the path is missing.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Answers uid_t(-1) when the path is missing, which matches no real owner in the expectations.
uid_t ownerOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// No runtime folder, as under su or a scheduled job, and a temporary folder of the test's own.
class WithoutRuntimeFolder : public ::testing::Test {
protected:
    // Saves both variables for TearDown. Pointing TMPDIR at the private temporary folder puts the
    // fallback folder inside it, so it is removed along with that folder.
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        runtime_ = qgetenv("XDG_RUNTIME_DIR");
        tmpdir_ = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", runtime_);
        qputenv("TMPDIR", tmpdir_);
    }
    // The expected fallback is "cardexo-<uid>" under TMPDIR; for uid 1000 that is
    // <tmp>/cardexo-1000.
    QString fallbackFolder() const
    {
        return QDir(tmp_.path()).filePath(QStringLiteral("cardexo-%1").arg(::getuid()));
    }

    QTemporaryDir tmp_;
    QByteArray runtime_;
    QByteArray tmpdir_;
};

} // namespace

// socketPath must create the fallback folder itself, with mode 0700 and owned by this uid.
TEST_F(WithoutRuntimeFolder, theSocketLivesInAFolderOnlyThisAccountCanEnter)
{
    QString problem;
    const QString path = SingleInstance::socketPath(&problem);
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), fallbackFolder());
    EXPECT_EQ(modeOf(fallbackFolder()), mode_t(0700));
    EXPECT_EQ(ownerOf(fallbackFolder()), ::getuid());

    // Launches meet there as they do in the runtime folder.
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QStringList received;
    QObject::connect(&instance, &SingleInstance::filesReceived,
                     [&](const QStringList& paths) { received << paths; });
    bool forwarded = false;
    // The forward runs on its own thread because it waits for a reply, while this thread's event
    // loop, spun by waitUntil, must deliver filesReceived.
    std::thread second([&] {
        forwarded = SingleInstance::forwardToRunningInstance({QStringLiteral("/home/me/a.csv")});
    });
    const bool arrived = testsupport::waitUntil([&] { return !received.isEmpty(); });
    // The thread is joined before forwarded is read, since the thread writes that variable.
    second.join();
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(forwarded);
}

TEST_F(WithoutRuntimeFolder, aFolderOpenToOthersIsClosedBeforeUse)
{
    ASSERT_TRUE(QDir().mkpath(fallbackFolder()));
    // An existing folder open to everyone must be tightened to 0700 and used, not refused.
    ASSERT_EQ(::chmod(QFile::encodeName(fallbackFolder()).constData(), 0777), 0);
    QString problem;
    EXPECT_FALSE(SingleInstance::socketPath(&problem).isEmpty());
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_EQ(modeOf(fallbackFolder()), mode_t(0700));
}

TEST_F(WithoutRuntimeFolder, aRuntimeFolderOthersCanEnterIsNotUsed)
{
    // A runtime folder that others can enter is ignored, and the socket goes to the fallback
    // folder instead.
    const QString open = QDir(tmp_.path()).filePath(QStringLiteral("shared-runtime"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    EXPECT_EQ(QFileInfo(SingleInstance::socketPath()).absolutePath(), fallbackFolder());
}

namespace {

enum class Taken { ByALink, ByAnotherAccount, SocketOfAnotherAccount };

struct TakenCase {
    const char* name;
    Taken how;
};

// gtest prints parameters through PrintTo, so failures name the case.
void PrintTo(const TakenCase& c, std::ostream* os)
{
    *os << c.name;
}

class TakenPlaceTest : public WithoutRuntimeFolder,
                       public ::testing::WithParamInterface<TakenCase> {};

} // namespace

TEST_P(TakenPlaceTest, aLaunchSaysSoAndRunsOnItsOwnWithoutHandingOverItsFiles)
{
    // Another account got there first and listens, taking whatever it is handed.
    QLocalServer hostile;
    QStringList stolen;
    // This listener plays the account that took the place. It records whatever it is sent and
    // answers "ok", so a forward that reached it would look successful to the sender.
    QObject::connect(&hostile, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = hostile.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, [&stolen, socket] {
                stolen << QString::fromUtf8(socket->readAll());
                socket->write("ok");
            });
        }
    });
    const QString elsewhere = QDir(tmp_.path()).filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QString taken;
    switch (GetParam().how) {
    case Taken::ByALink:
        // The fallback folder becomes a symlink to elsewhere, and the listener sits at the link's
        // target, so any code that followed the link would reach it.
        ASSERT_TRUE(QFile::link(elsewhere, fallbackFolder()));
        ASSERT_TRUE(hostile.listen(QDir(elsewhere).filePath(QStringLiteral("cardexo.socket"))));
        taken = fallbackFolder();
        break;
    case Taken::ByAnotherAccount:
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a folder of another account needs root";
        ASSERT_TRUE(QDir().mkpath(fallbackFolder()));
        ASSERT_EQ(
            ::chown(QFile::encodeName(fallbackFolder()).constData(), kOtherAccount, kOtherAccount),
            0);
        ASSERT_TRUE(
            hostile.listen(QDir(fallbackFolder()).filePath(QStringLiteral("cardexo.socket"))));
        taken = fallbackFolder();
        break;
    case Taken::SocketOfAnotherAccount: {
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a socket of another account needs root";
        // The socket path comes from SingleInstance, which creates a proper folder; only the
        // socket's owner is then changed, and lchown does so without following links.
        const QString socket = SingleInstance::socketPath();
        ASSERT_FALSE(socket.isEmpty());
        ASSERT_TRUE(hostile.listen(socket));
        ASSERT_EQ(::lchown(QFile::encodeName(socket).constData(), kOtherAccount, kOtherAccount), 0);
        taken = socket;
        break;
    }
    }

    QString problem;
    // Starts as true so that a false result can only come from the call itself.
    bool forwarded = true;
    std::thread launch([&] {
        forwarded =
            SingleInstance::forwardToRunningInstance({QStringLiteral("/home/me/a.csv")}, &problem);
    });
    // Processing events for 300 ms lets the listener on this thread accept and read a forward if
    // one was sent.
    testsupport::runEventsFor(300); // a forward that reached the other account would arrive here
    launch.join();
    EXPECT_FALSE(forwarded);
    EXPECT_TRUE(stolen.isEmpty());
    // The problem text must name the exact path that was taken and say "another account".
    EXPECT_TRUE(problem.contains(taken)) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("another account"))) << problem.toStdString();

    // The launch's own program does not take the place over either.
    SingleInstance instance;
    QString listenProblem;
    // listen must refuse as well, leaving the taken folder or socket in place, and must report
    // why.
    EXPECT_FALSE(instance.listen(&listenProblem));
    EXPECT_FALSE(listenProblem.isEmpty());
}

// The lambda names each instance after its case name, so the three cases show as folderIsALink and
// so on.
INSTANTIATE_TEST_SUITE_P(
    Table, TakenPlaceTest,
    ::testing::Values(TakenCase{"folderIsALink", Taken::ByALink},
                      TakenCase{"folderOfAnotherAccount", Taken::ByAnotherAccount},
                      TakenCase{"socketOfAnotherAccount", Taken::SocketOfAnotherAccount}),
    [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });
