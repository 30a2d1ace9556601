/*
 * Drives an FTP client session end to end against a local test server, covering login, greeting
 * parsing, reply reading, path and size limits, transfers, folder operations, listings,
 * disconnecting and stopping from another thread. Most tests build on the FtpSessionTest fixture,
 * which starts a server, copies its password into the sync setting and logs in. They then call
 * RecordingSession methods and read each result string back, in order, through next(). The
 * server's recorded command lines are the second thing checked: tests clear them after login, then
 * assert exactly which commands went out. A socket that never greets and a capture of diagnostic
 * lines cover the cases a real server cannot.
 */
#include "DeviceCopySide.h"
#include "DeviceTree.h"
#include "FtpSession.h"
#include "FtpTestServer.h"
#include "RecordingSession.h"
#include "SettingsKeys.h"

#include "MainThread.h"
#include "QtPrinters.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>

namespace {

const QString kLocalhost = QStringLiteral("127.0.0.1");

// Each byte is drawn separately from the global generator, so the transfer tests compare content
// with no repeating pattern. A size of 0 yields an empty array.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Both wrappers pass straight to DeviceTree, so the device's folder and the local temporary folder
// are written and read the same way.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    return DeviceTree::writeFile(path, bytes);
}

QByteArray readFile(const QString& path)
{
    return DeviceTree::readFile(path);
}

// A listening socket on 127.0.0.1 that accepts connections but never greets.
struct SilentListener {
    // The socket is made in the member initializer, before the constructor body binds it. If bind,
    // listen or getsockname fails, port stays 0, which tests catch with ASSERT_GT.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;

    SilentListener()
    {
        // The zeroed address leaves the port at 0, so the kernel picks a free port; getsockname
        // then reads it back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A backlog of 1 is enough. The kernel completes the client's handshake by itself, so
        // connect succeeds while nothing ever accepts the connection or sends a greeting.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    // Closing the descriptor ends the listener, so connecting to the same port afterwards is
    // refused.
    ~SilentListener() { ::close(fd); }
};

// Captures the program's diagnostic lines while it lives.
class DiagnosticsCapture {
public:
    // qInstallMessageHandler returns the handler that was in place, and the destructor puts it
    // back, so capturing lasts exactly as long as the object.
    DiagnosticsCapture() { previous_ = qInstallMessageHandler(&DiagnosticsCapture::handle); }
    ~DiagnosticsCapture() { qInstallMessageHandler(previous_); }
    // The list is a function-local static shared by every instance, and the class never empties
    // it, so a test clears it itself after constructing the capture.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    // Every message is appended whatever its type and is not passed on to the previous handler, so
    // captured lines do not reach the usual output.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        lines() << message;
    }
    QtMessageHandler previous_ = nullptr;
};

// Fixture for every test here. server is created only by startServer, so tests that never call it
// run against no server or against a socket of their own.
class FtpSessionTest : public ::testing::Test {
protected:
    // Both timeouts default to 2000 milliseconds. Tests that need a step to end sooner, or never
    // to end on its own, set their own values.
    void SetUp() override { client.setTimeouts({2000, 2000}); }

    void startServer(FtpTestServer::Options options = {})
    {
        server = std::make_unique<FtpTestServer>(std::move(options));
        ASSERT_TRUE(server->start()) << server->errorText().toStdString();
        // With the server's password in the setting, connectTo without a password can log in,
        // because that form takes the password from the setting.
        Settings::instance().setValue(SettingsKey::SyncPassword, server->password());
    }

    void connectAndLogIn()
    {
        // Only the user name is given, so the password comes from the setting filled in by
        // startServer.
        client.connectTo(kLocalhost, server->port(), QStringLiteral("Mac"));
        ASSERT_EQ(delegate.next(), "connected");
        ASSERT_TRUE(client.connected());
        // Clearing here means later checks of commands() see only what the test's own steps sent,
        // not USER and PASS.
        server->clearCommands();
    }

    // The command lines the server received that begin with `word`.
    QStringList commandsStartingWith(const QString& word) const
    {
        QStringList found;
        for (const QString& line : server->commands())
            if (line.startsWith(word))
                found << line;
        return found;
    }

    // The relative paths used here all begin with a slash and are joined to root() as they stand,
    // giving the local file behind a device path.
    QString devicePath(const QString& relative) const { return server->root() + relative; }

    std::unique_ptr<FtpTestServer> server;
    QTemporaryDir local;
    RecordingSession client;
    // This is the same object under a second name, so result checks read as coming from the
    // delegate while requests go to the client.
    RecordingSession& delegate = client; // the results, in the order they came
};

// --- login

struct LoginCase {
    // This name becomes both the test's parameter name and the text PrintTo writes.
    const char* name;
    QString user;
    std::optional<QString> passwd; // nothing: the setting
    // The first result string that next() must yield.
    const char* result;
    // The exact command lines the server must receive. Empty when the session must send nothing at
    // all.
    QStringList commandsSent;
};

// Lets gtest print just the case name instead of a dump of the struct's bytes.
void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginTest : public FtpSessionTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginTest, reportsTheLoginOutcomeAndSendsOnlyWhatItShould)
{
    startServer();
    const LoginCase& c = GetParam();
    // A case with a password uses the four-argument form; one without lets the session take the
    // password from the setting.
    if (c.passwd)
        client.connectTo(kLocalhost, server->port(), c.user, *c.passwd);
    else
        client.connectTo(kLocalhost, server->port(), c.user);
    EXPECT_EQ(delegate.next(), c.result);
    EXPECT_EQ(server->commands(), c.commandsSent);
    // connected() must be true for the "connected" result only, whatever the failure kind.
    EXPECT_EQ(client.connected(), QString(c.result) == "connected");
}

// In the table, a 57-character user name is sent as "USER " plus 57 characters, while 58
// characters fails with nothing sent. A 58-character password likewise sends nothing, not even
// USER, so both lengths are checked before the first command goes out.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LoginTest,
    ::testing::Values(LoginCase{"userThenPasswordAccepted",
                                QStringLiteral("Mac"),
                                std::nullopt,
                                "connected",
                                {QStringLiteral("USER Mac"), QStringLiteral("PASS Pw4Sync9x")}},
                      LoginCase{"userRefused",
                                QStringLiteral("refused"),
                                std::nullopt,
                                "connectRefused",
                                {QStringLiteral("USER refused")}},
                      LoginCase{"passwordRefused",
                                QStringLiteral("Mac"),
                                QStringLiteral("wrong"),
                                "connectError",
                                {QStringLiteral("USER Mac"), QStringLiteral("PASS wrong")}},
                      LoginCase{"longestUserName",
                                QString(57, QLatin1Char('u')),
                                std::nullopt,
                                "connected",
                                {QStringLiteral("USER ") + QString(57, QLatin1Char('u')),
                                 QStringLiteral("PASS Pw4Sync9x")}},
                      LoginCase{"overLongUserNameSendsNothing",
                                QString(58, QLatin1Char('u')),
                                std::nullopt,
                                "connectError",
                                {}},
                      LoginCase{"overLongPasswordSendsNothing",
                                QStringLiteral("Mac"),
                                QString(58, QLatin1Char('p')),
                                "connectError",
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FtpSessionTest, aRefusedPasswordNeverAppearsInTheDiagnostics)
{
    startServer();
    // The capture is installed before the connect so every diagnostic line from the failed login
    // is collected.
    DiagnosticsCapture capture;
    DiagnosticsCapture::lines().clear();
    const QString secret = QStringLiteral("S3cretPwX");
    // startServer has already copied the server's password, so overwriting the setting with
    // another value makes the server refuse PASS.
    Settings::instance().setValue(SettingsKey::SyncPassword, secret);
    client.connectTo(kLocalhost, server->port(), QStringLiteral("Mac"));
    EXPECT_EQ(delegate.next(), "connectError");
    // This confirms the secret really went over the wire, so its absence from the diagnostics
    // below means something.
    EXPECT_TRUE(server->commands().contains(QStringLiteral("PASS ") + secret));
    for (const QString& line : DiagnosticsCapture::lines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(FtpSessionTest, aClosedPortOrASilentServerFailsTheConnect)
{
    auto silent = std::make_unique<SilentListener>();
    const int silentPort = silent->port;
    ASSERT_GT(silentPort, 0);

    // Short timeouts of 500 and 300 milliseconds let the silent listener fail the connect quickly.
    client.setTimeouts({500, 300});
    client.connectTo(kLocalhost, silentPort, QStringLiteral("Mac"), QStringLiteral("x"));
    EXPECT_EQ(delegate.next(), "connectError");
    // Resetting closes the listening socket, so the second connect to the same port is refused by
    // the kernel instead of waiting.
    silent.reset(); // now nothing listens there
    client.connectTo(kLocalhost, silentPort, QStringLiteral("Mac"), QStringLiteral("x"));
    EXPECT_EQ(delegate.next(), "connectError");
    EXPECT_FALSE(client.connected());
}

TEST_F(FtpSessionTest, aStopWhileConnectingEndsTheConnectAtOnce)
{
    SilentListener silent;
    // The stalled-server test shows that the second timeout bounds waiting for a reply. At 10000
    // ms it is twice the 5000 ms bound checked below, and the result must be connectStopped, not
    // connectError.
    client.setTimeouts({2000, 10000});
    std::thread worker([&] {
        client.connectTo(kLocalhost, silent.port, QStringLiteral("Mac"), QStringLiteral("x"));
    });
    // The connection is made and the session waits for a greeting that never comes.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // poll with a zero timeout on the listening socket reports POLLIN once a connection sits
        // in the backlog, which shows the worker's connect has gone through.
        pollfd pending{silent.fd, POLLIN, 0};
        return ::poll(&pending, 1, 0) == 1;
    }));
    QElapsedTimer timer;
    timer.start();
    // stop() is called from this thread while connectTo is still blocked on the worker.
    client.stop();
    worker.join();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(delegate.next(), "connectStopped");
    EXPECT_FALSE(client.connected());
}

TEST_F(FtpSessionTest, theSessionWorksOnAThreadOfItsOwn)
{
    startServer();
    // Connect and getPwd both run on the worker. Results are read only after join, so nothing is
    // read while the worker may still record.
    std::thread worker([&] {
        client.connectTo(kLocalhost, server->port(), QStringLiteral("Mac"));
        client.getPwd();
    });
    worker.join();
    EXPECT_EQ(delegate.next(), "connected");
    EXPECT_EQ(delegate.next(), "pwd");
    EXPECT_EQ(delegate.folder, QStringLiteral("/"));
}

// --- greeting

struct GreetingCase {
    const char* name;
    // The greeting's text lines, with an empty string standing for a reply that carries only the
    // code.
    QStringList greeting;
    // The value supportsTemplates() must report after login.
    bool supportsTemplates;
};

void PrintTo(const GreetingCase& c, std::ostream* os)
{
    *os << c.name;
}

class GreetingTest : public FtpSessionTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(GreetingTest, readsTheCompanionVersionFromTheGreeting)
{
    // The designated initializer sets only the greeting and leaves every other server option at
    // its default.
    startServer({.greeting = GetParam().greeting});
    connectAndLogIn();
    EXPECT_EQ(client.supportsTemplates(), GetParam().supportsTemplates);
}

// Worked through the table: "4.1" and "4.0" give true and "3.9" gives false, so the cut lies
// between them. "12." is read as 12. "v 4" ends before character 24, and "x.y" holds no number.
// With several lines, the version comes from the first line.
INSTANTIATE_TEST_SUITE_P(
    Versions, GreetingTest,
    // "220 " and the 18 characters after it put the version at characters 22 to 24.
    ::testing::Values(
        GreetingCase{"version41", {QStringLiteral("Cardexo for iOS v 4.1 ready")}, true},
        GreetingCase{"version40Exactly", {QStringLiteral("Cardexo for iOS v 4.0")}, true},
        GreetingCase{"version39", {QStringLiteral("Cardexo for iOS v 3.9 ready")}, false},
        GreetingCase{"version12", {QStringLiteral("Cardexo for iOS v 12. ready")}, true},
        GreetingCase{"noNumber", {QStringLiteral("Cardexo for iOS v x.y ready")}, false},
        GreetingCase{"tooShortToHoldAVersion", {QStringLiteral("Cardexo for iOS v 4")}, false},
        GreetingCase{"bareCode", {QString()}, false},
        GreetingCase{"multiLine",
                     {QStringLiteral("Cardexo for iOS v 4.2 ready"),
                      QStringLiteral("Databases and templates"), QStringLiteral("Welcome")},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- replies

TEST_F(FtpSessionTest, aMultiLineReplyIsReadToItsClosingLine)
{
    startServer();
    connectAndLogIn();
    // The test expects the server to answer this folder name with a reply spread over several
    // lines. The correct pwd afterwards shows the whole reply was consumed and none of it was
    // taken as the next answer.
    client.makeDirectoryName(QStringLiteral("multi-line"), QString());
    EXPECT_EQ(delegate.next(), "dirMade 1");
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    EXPECT_EQ(delegate.folder, QStringLiteral("/"));
}

TEST_F(FtpSessionTest, aReplyLineOverTheLimitFailsItsCommandOnly)
{
    startServer();
    connectAndLogIn();
    // A reply line of 255 characters is read, while 256 fails only that command. After an
    // over-long reply as well, the pwd check shows the session is still in step with the server.
    client.makeDirectoryName(QStringLiteral("reply-255"), QString());
    EXPECT_EQ(delegate.next(), "dirMade 1");
    client.makeDirectoryName(QStringLiteral("reply-256"), QString());
    EXPECT_EQ(delegate.next(), "dirMade 0");
    client.makeDirectoryName(QStringLiteral("long-reply"), QString());
    EXPECT_EQ(delegate.next(), "dirMade 0");
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    EXPECT_EQ(delegate.folder, QStringLiteral("/"));
}

TEST_F(FtpSessionTest, aStalledServerFailsTheStepAfterTheTimeOut)
{
    startServer();
    // The second timeout of 300 ms lets each stalled step fail well inside the 8000 ms bound
    // below.
    client.setTimeouts({2000, 300});
    connectAndLogIn();
    QElapsedTimer timer;
    timer.start();
    client.makeDirectoryName(QStringLiteral("stall"), QString());
    EXPECT_EQ(delegate.next(), "dirMade 0");
    // A 1 MiB file named for the stall case, whose download the test expects to stall too.
    writeFile(devicePath("/stall.bin"), randomBytes(1 << 20));
    client.downloadRemoteFilePath(QStringLiteral("/stall.bin"), local.filePath("stall.bin"));
    EXPECT_EQ(delegate.next(), "fileGot 0");
    // Two stalls of 300 ms each, plus connecting, stay far below 8000 ms, so neither step waited
    // on a longer timeout.
    EXPECT_LT(timer.elapsed(), 8000);
}

TEST_F(FtpSessionTest, aServerThatHangsUpFailsTheOperationsWithoutKillingTheProgram)
{
    std::signal(SIGPIPE, SIG_DFL); // a write to the closed connection would end the test
    startServer();
    connectAndLogIn();
    // After this name the test expects the server to close the connection.
    client.makeDirectoryName(QStringLiteral("hang-up"), QString());
    EXPECT_EQ(delegate.next(), "dirMade 0");
    // Three more commands on the closed connection must each fail without the write raising a
    // signal that ends the process.
    for (int i = 0; i < 3; ++i) {
        client.makeDirectoryName(QStringLiteral("after"), QString());
        EXPECT_EQ(delegate.next(), "dirMade 0");
    }
}

TEST_F(FtpSessionTest, getPwdGivesTheFolderBetweenTheQuotes)
{
    startServer();
    connectAndLogIn();
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    EXPECT_EQ(delegate.folder, QStringLiteral("/"));

    // Listing a folder makes it the working folder; there the server answers without quotes.
    ASSERT_TRUE(QDir().mkpath(devicePath("/unquoted")));
    // listDir changes into the folder, so the next PWD is answered from /unquoted.
    client.listDir(QStringLiteral("/unquoted"));
    EXPECT_EQ(delegate.next(), "list");
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    // An empty optional, not an empty string, stands for a reply with no quoted folder.
    EXPECT_FALSE(delegate.folder);
}

// --- length limits

TEST_F(FtpSessionTest, folderAndFileCommandsRespectThePathLimits)
{
    startServer();
    connectAndLogIn();
    // MKD sends "/" and the name: paths of 249, 250 and 251 characters. (The server's answer
    // to the first repeats the path and is too long to be read, so that one fails too.)
    for (int length : {249, 250, 251}) {
        // length − 1 letters after the leading slash give a path of exactly length characters. The
        // 249 one is sent but fails on its over-long reply; 250 and 251 are never sent.
        client.makeDirectoryName(QString(length - 1, QLatin1Char('m')), QString());
        EXPECT_EQ(delegate.next(), "dirMade 0");
    }
    const QStringList made = commandsStartingWith("MKD");
    ASSERT_EQ(made.size(), 1);
    // "MKD " is 4 characters, so the one command sent is 253 characters long.
    EXPECT_EQ(made.first().size(), 4 + 249);

    // For removal the accepted path is one shorter: 248 succeeds, while 249 and 250 are refused
    // locally.
    for (int length : {248, 249, 250}) {
        const QString path = QLatin1Char('/') + QString(length - 1, QLatin1Char('d'));
        writeFile(devicePath(path), "x");
        client.removeFile(path);
        EXPECT_EQ(delegate.next(), length == 248 ? "fileRemoved 1" : "fileRemoved 0");
        // Only the RNFR count matters here, so the rename's result is read and thrown away to keep
        // results in order.
        client.renameDirectory(path, path);
        delegate.next();
    }
    EXPECT_EQ(commandsStartingWith("DELE").size(), 1);
    EXPECT_EQ(commandsStartingWith("RNFR").size(), 1);
    // "DELE " is 5 characters, so the accepted removal is again a 253-character command line, the
    // same total as MKD above.
    EXPECT_EQ(commandsStartingWith("DELE").first().size(), 5 + 248);
}

TEST_F(FtpSessionTest, transferPathsAreCheckedAfterTypeAndBeforePasv)
{
    startServer();
    connectAndLogIn();
    struct Expected {
        int length;
        bool pasv;
        bool retr;
    };
    for (const Expected& e : {Expected{251, false, false}, Expected{250, true, false},
                              Expected{249, true, false}, Expected{248, true, true}}) {
        server->clearCommands();
        const QString path = QLatin1Char('/') + QString(e.length - 1, QLatin1Char('r'));
        writeFile(devicePath(path), "content");
        client.downloadRemoteFilePath(path, local.filePath("got"));
        EXPECT_EQ(delegate.next(), e.retr ? "fileGot 1" : "fileGot 0") << e.length;
        const QStringList sent = server->commands();
        // value(0) gives an empty string when nothing was sent, so an empty command list fails the
        // check instead of crashing.
        EXPECT_EQ(sent.value(0), QStringLiteral("TYPE I")) << e.length;
        EXPECT_EQ(sent.contains(QStringLiteral("PASV")), e.pasv) << e.length;
        EXPECT_EQ(sent.contains(QStringLiteral("RETR ") + path), e.retr) << e.length;
    }
    // The connection is still in step after the refused ones.
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    EXPECT_EQ(delegate.folder, QStringLiteral("/"));
}

// --- transfers

TEST_F(FtpSessionTest, filesMakeByteIdenticalRoundTrips)
{
    startServer();
    connectAndLogIn();
    // Sizes straddle 8192 bytes, plus an empty file and one just over 1 MiB that is not a multiple
    // of it.
    for (qsizetype size : {0, 8191, 8192, 8193, 1024 * 1024 + 17}) {
        const QByteArray bytes = randomBytes(size);
        const QString name = QStringLiteral("file-%1.bin").arg(size);
        ASSERT_TRUE(writeFile(local.filePath("up-" + name), bytes));
        // Each file goes up, is compared byte for byte on the device, then comes back down and is
        // compared again.
        client.uploadLocalFilePath(local.filePath("up-" + name), QLatin1Char('/') + name);
        EXPECT_EQ(delegate.next(), "fileSent 1") << size;
        EXPECT_EQ(readFile(devicePath(QLatin1Char('/') + name)), bytes) << size;
        client.downloadRemoteFilePath(QLatin1Char('/') + name, local.filePath("down-" + name));
        EXPECT_EQ(delegate.next(), "fileGot 1") << size;
        EXPECT_EQ(readFile(local.filePath("down-" + name)), bytes) << size;
    }
}

TEST_F(FtpSessionTest, aDroppedDataConnectionFailsTheTransfer)
{
    std::signal(SIGPIPE, SIG_DFL);
    startServer();
    connectAndLogIn();
    // The test expects the server to drop the data connection partway through this 4 MiB file.
    writeFile(devicePath("/drop-midway.bin"), randomBytes(4 << 20));
    client.downloadRemoteFilePath(QStringLiteral("/drop-midway.bin"), local.filePath("got"));
    EXPECT_EQ(delegate.next(), "fileGot 0");

    // An 8 MiB upload to the matching name is expected to lose its data connection the same way.
    writeFile(local.filePath("big"), randomBytes(8 << 20));
    client.uploadLocalFilePath(local.filePath("big"), QStringLiteral("/drop-midway-up.bin"));
    EXPECT_EQ(delegate.next(), "fileSent 0");

    // An answered PWD shows the control connection survived both dropped transfers.
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
}

TEST_F(FtpSessionTest, aFailureReplyAfterTheTransferFailsIt)
{
    startServer();
    connectAndLogIn();
    // With these names the data moves, but the test expects the server to end with a failure
    // reply, and that alone must fail the transfer.
    writeFile(devicePath("/fail-after.bin"), randomBytes(20000));
    client.downloadRemoteFilePath(QStringLiteral("/fail-after.bin"), local.filePath("got"));
    EXPECT_EQ(delegate.next(), "fileGot 0");
    writeFile(local.filePath("up"), randomBytes(20000));
    client.uploadLocalFilePath(local.filePath("up"), QStringLiteral("/fail-after-up.bin"));
    EXPECT_EQ(delegate.next(), "fileSent 0");
}

TEST_F(FtpSessionTest, missingFilesOnEitherSideFailTheTransfer)
{
    startServer();
    connectAndLogIn();
    client.downloadRemoteFilePath(QStringLiteral("/absent.bin"), local.filePath("got"));
    EXPECT_EQ(delegate.next(), "fileGot 0");
    // Here the local target folder does not exist either, and the result is still a plain failure.
    client.downloadRemoteFilePath(QStringLiteral("/absent.bin"),
                                  local.filePath("no-such-folder/got"));
    EXPECT_EQ(delegate.next(), "fileGot 0");
    // A missing local file is caught before STOR, so nothing is created on the device.
    client.uploadLocalFilePath(local.filePath("absent"), QStringLiteral("/up.bin"));
    EXPECT_EQ(delegate.next(), "fileSent 0");
    EXPECT_TRUE(commandsStartingWith("STOR").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(devicePath("/up.bin")));
}

// --- folders

TEST_F(FtpSessionTest, foldersAndFilesAreMadeRemovedAndRenamed)
{
    startServer();
    connectAndLogIn();
    client.makeDirectoryName(QStringLiteral("Recipes.cardexo_temp"), QStringLiteral("/"));
    EXPECT_EQ(delegate.next(), "dirMade 1");
    // /a/b did not exist beforehand, yet the isDir check below expects the folder to be made
    // there.
    client.makeDirectoryName(QStringLiteral("images"), QStringLiteral("/a/b"));
    EXPECT_EQ(delegate.next(), "dirMade 1");
    EXPECT_TRUE(QFileInfo(devicePath("/a/b/images")).isDir());
    writeFile(devicePath("/Recipes.cardexo_temp/images/1"), "picture");

    // Renaming the folder carries its contents along, as the read of images/1 under the new name
    // shows.
    client.renameDirectory(QStringLiteral("/Recipes.cardexo_temp"),
                           QStringLiteral("/Recipes.cardexo"));
    EXPECT_EQ(delegate.next(), "dirRenamed 1");
    EXPECT_EQ(readFile(devicePath("/Recipes.cardexo/images/1")), "picture");
    // renameDirectory also renames a single file.
    client.renameDirectory(QStringLiteral("/Recipes.cardexo/images/1"),
                           QStringLiteral("/Recipes.cardexo/images/2"));
    EXPECT_EQ(delegate.next(), "dirRenamed 1");
    // When RNFR fails, RNTO must not be sent, as the check below shows.
    client.renameDirectory(QStringLiteral("/absent"), QStringLiteral("/other"));
    EXPECT_EQ(delegate.next(), "dirRenamed 0");
    EXPECT_TRUE(commandsStartingWith("RNTO /other").isEmpty());

    client.removeFile(QStringLiteral("/Recipes.cardexo/images/2"));
    EXPECT_EQ(delegate.next(), "fileRemoved 1");
    // Removing the same file again fails.
    client.removeFile(QStringLiteral("/Recipes.cardexo/images/2"));
    EXPECT_EQ(delegate.next(), "fileRemoved 0");
    writeFile(devicePath("/a/b/images/1"), "picture");
    // The folder still holds a nested file, and removal is expected to take the whole tree.
    client.removeDirectory(QStringLiteral("/a"));
    EXPECT_EQ(delegate.next(), "dirRemoved 1");
    EXPECT_FALSE(QFileInfo::exists(devicePath("/a")));
    client.removeDirectory(QStringLiteral("/a"));
    EXPECT_EQ(delegate.next(), "dirRemoved 0");
}

// --- listings

TEST_F(FtpSessionTest, listingsOfTheDeviceLayoutBecomeEntries)
{
    // deviceLayout asks the server for the folder layout a device presents.
    startServer({.deviceLayout = true});
    connectAndLogIn();
    client.listDir(QStringLiteral("/"));
    EXPECT_EQ(delegate.next(), "list");
    // A listing sends these four commands in this order: change into the folder, switch to ASCII,
    // open the data connection, list.
    EXPECT_EQ(server->commands().mid(0, 4), QStringList({"CWD /", "TYPE A", "PASV", "LIST"}));
    auto entries = FtpSession::parseList(delegate.listing);
    ASSERT_TRUE(entries);
    QStringList names;
    for (const RemoteDirEntry& entry : *entries) {
        names << entry.name;
        EXPECT_EQ(entry.type, RemoteDirEntry::Folder) << entry.name.toStdString();
        // Every entry's date must parse to a moment after the epoch.
        EXPECT_GT(entry.date.toSecsSinceEpoch(), 0);
    }
    EXPECT_EQ(names, QStringList({"Books.cardexo", "Recipes.cardexo", "Templates"}));

    client.listDir(QStringLiteral("/Recipes.cardexo"));
    EXPECT_EQ(delegate.next(), "list");
    entries = FtpSession::parseList(delegate.listing);
    ASSERT_TRUE(entries);
    // The folder holds one file and one subfolder, in this order.
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ(entries->at(0).name, "database.db");
    EXPECT_EQ(entries->at(0).type, RemoteDirEntry::RegularFile);
    EXPECT_EQ(entries->at(1).name, "images");
    EXPECT_EQ(entries->at(1).type, RemoteDirEntry::Folder);
}

TEST_F(FtpSessionTest, aListingLongerThanTheLineBufferKeepsEveryEntry)
{
    startServer();
    connectAndLogIn();
    QStringList expected;
    // arg pads i to four digits, so names run from record-0000 to record-0399. 400 of them make a
    // listing over 3 × 8192 bytes, checked below.
    for (int i = 0; i < 400; ++i)
        expected
            << QStringLiteral("record-%1-with-a-longish-name.cardexo").arg(i, 4, 10, QChar('0'));
    for (const QString& name : expected)
        ASSERT_TRUE(writeFile(devicePath("/many/" + name), "x"));
    client.listDir(QStringLiteral("/many"));
    EXPECT_EQ(delegate.next(), "list");
    ASSERT_TRUE(delegate.listing);
    EXPECT_GT(delegate.listing->size(), 3 * 8192);
    const auto entries = FtpSession::parseList(delegate.listing);
    ASSERT_TRUE(entries);
    QStringList names;
    for (const RemoteDirEntry& entry : *entries)
        names << entry.name;
    // Equal lists in equal order show no entry was lost or split where the reading buffer
    // refilled.
    EXPECT_EQ(names, expected);
}

TEST_F(FtpSessionTest, listingsArePassedOnAsTheServerSentThem)
{
    startServer();
    connectAndLogIn();
    struct Canned {
        const char* folder;
        QByteArray bytes;
        std::optional<int> entries; // what parseList makes of it
    };
    // Names that point upward or into a subfolder, as a device could send them.
    const QByteArray hostile = "total 3\r\n"
                               "-rw-r--r-- 1 o g 1 Mar 14 12:30 ../../escape\r\n"
                               "-rw-r--r-- 1 o g 1 Mar 14 12:30 a/b\r\n"
                               "drwxr-xr-x 1 o g 1 Mar 14 12:30 ..\r\n";
    // Expected entry counts: empty bytes give 0. hostile gives 3, as its total line is not an
    // entry. cutoff ends mid-line without CR LF, and parseList gives nothing.
    const Canned cases[] = {
        {"/empty", QByteArray(), 0},
        {"/hostile", hostile, 3},
        {"/cutoff", QByteArray("total 1\r\n-rw-r--r-- 1 o g 1 Mar 14 12:30 cut"), std::nullopt},
    };
    for (const Canned& c : cases) {
        // The test writes a .listing file into the folder and expects those bytes back as the
        // folder's listing.
        writeFile(devicePath(QString::fromLatin1(c.folder) + "/.listing"), c.bytes);
        client.listDir(QString::fromLatin1(c.folder));
        EXPECT_EQ(delegate.next(), "list") << c.folder;
        ASSERT_TRUE(delegate.listing);
        // The only change allowed is CR LF becoming LF.
        EXPECT_EQ(*delegate.listing, QByteArray(c.bytes).replace("\r\n", "\n")) << c.folder;
        const auto entries = FtpSession::parseList(delegate.listing);
        // An absent parse result is compared as an empty optional, so "no listing" and "zero
        // entries" stay distinct.
        EXPECT_EQ(entries ? std::optional<int>(int(entries->size())) : std::nullopt, c.entries)
            << c.folder;
    }
    client.listDir(QStringLiteral("/hostile"));
    EXPECT_EQ(delegate.next(), "list");
    const auto entries = FtpSession::parseList(delegate.listing);
    ASSERT_TRUE(entries);
    QStringList names;
    for (const RemoteDirEntry& entry : *entries) {
        names << entry.name;
        // parseList keeps each name as sent, and isSafeEntryName rejects every one of them.
        EXPECT_FALSE(isSafeEntryName(entry.name));
    }
    EXPECT_EQ(names, QStringList({"../../escape", "a/b", ".."}));
}

TEST_F(FtpSessionTest, aFolderThatCannotBeListedGivesNoListing)
{
    startServer();
    connectAndLogIn();
    // The folder is missing, so changing into it fails and LIST is never sent.
    client.listDir(QStringLiteral("/absent"));
    EXPECT_EQ(delegate.next(), "list none");
    EXPECT_TRUE(commandsStartingWith("LIST").isEmpty());
    // parseList of an absent listing gives nothing.
    EXPECT_FALSE(FtpSession::parseList(delegate.listing));
}

TEST_F(FtpSessionTest, aListingTheServerEndsWithAFailureGivesNoListing)
{
    startServer();
    connectAndLogIn();
    writeFile(devicePath("/list-fail-after/database.db"), "x");
    client.listDir(QStringLiteral("/list-fail-after"));
    EXPECT_EQ(delegate.next(), "list none");
    // LIST went out once. The failure reply after it is what turns the result into no listing.
    EXPECT_EQ(commandsStartingWith("LIST"), QStringList({"LIST"}));
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    // The earlier change of folder stayed in effect.
    EXPECT_EQ(delegate.folder, QStringLiteral("/list-fail-after"));
}

// --- disconnect and stop

TEST_F(FtpSessionTest, disconnectWithoutAConnectionReportsAtOnce)
{
    // With no connection, disconnect reports at once, and events holds that single result.
    client.disconnect();
    EXPECT_EQ(delegate.events, QStringList({"disconnected"}));
}

TEST_F(FtpSessionTest, disconnectSendsQuitAndReports)
{
    startServer();
    connectAndLogIn();
    client.disconnect();
    EXPECT_EQ(delegate.next(), "disconnected");
    EXPECT_FALSE(client.connected());
    // Login commands were cleared, so QUIT is the only line sent.
    EXPECT_EQ(server->commands(), QStringList({"QUIT"}));
}

// A step blocked on a server that does not answer, stopped from another thread.
struct BlockedStep {
    const char* name;
    bool transfer; // under way once the local file grows; else once the server has the command
    // Runs the blocked step on the worker, given the local target path.
    std::function<void(RecordingSession&, const QString& local)> run;
    // The result string next() must yield once the step is stopped.
    const char* stoppedResult;
};

void PrintTo(const BlockedStep& c, std::ostream* os)
{
    *os << c.name;
}

class StopWhileBlockedTest : public FtpSessionTest,
                             public ::testing::WithParamInterface<BlockedStep> {};

TEST_P(StopWhileBlockedTest, endsTheStepAtOnceAndEveryLaterStepWithoutTheNetwork)
{
    startServer();
    client.setTimeouts({2000, 10000}); // the blocked step must not end by itself
    connectAndLogIn();
    // The 1 MiB file gives the download something to stall on while its local copy is growing.
    writeFile(devicePath("/stall.bin"), randomBytes(1 << 20));
    const QString target = local.filePath("stall.bin");
    std::thread worker([&] { GetParam().run(client, target); });
    // stop() must land while the step is blocked: after MKD reached the server, or after the first
    // bytes of the download reached disk.
    if (!GetParam().transfer)
        ASSERT_TRUE(testsupport::waitUntil([&] { return !commandsStartingWith("MKD").isEmpty(); }));
    else
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo(target).size() > 0; }));
    QElapsedTimer timer;
    timer.start();
    client.stop();
    worker.join();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(delegate.next(), GetParam().stoppedResult);
    // The recorded status must be Stopped, not Failed.
    EXPECT_EQ(client.last.status, FtpResult::Stopped);

    // After a stop, later steps fail locally. PWD gets no folder, disconnect sends no QUIT, and
    // the server sees no command at all.
    server->clearCommands();
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    EXPECT_FALSE(delegate.folder);
    client.disconnect();
    EXPECT_FALSE(client.connected());
    EXPECT_TRUE(server->commands().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StopWhileBlockedTest,
    ::testing::Values(BlockedStep{"download", true,
                                  [](RecordingSession& c, const QString& target) {
                                      c.downloadRemoteFilePath(QStringLiteral("/stall.bin"),
                                                               target);
                                  },
                                  "fileGot stopped"},
                      BlockedStep{"command", false,
                                  [](RecordingSession& c, const QString&) {
                                      c.makeDirectoryName(QStringLiteral("stall"), QString());
                                  },
                                  "dirMade stopped"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FtpSessionTest, operationsWithoutAConnectionFail)
{
    // No server was started, so every operation fails without a connection.
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    EXPECT_FALSE(delegate.folder);
    client.listDir(QStringLiteral("/"));
    EXPECT_EQ(delegate.next(), "list none");
    client.makeDirectoryName(QStringLiteral("x"), QStringLiteral("/"));
    EXPECT_EQ(delegate.next(), "dirMade 0");
    client.downloadRemoteFilePath(QStringLiteral("/x"), local.filePath("x"));
    EXPECT_EQ(delegate.next(), "fileGot 0");
}

TEST_F(FtpSessionTest, aFailedStepCarriesTheServersReplyAsItsError)
{
    startServer();
    connectAndLogIn();
    client.removeDirectory(QStringLiteral("/absent"));
    EXPECT_EQ(delegate.next(), "dirRemoved 0");
    EXPECT_EQ(client.last.status, FtpResult::Failed);
    // The server's reply is kept as the error, beginning with its 550 code.
    EXPECT_TRUE(client.last.error.startsWith(QStringLiteral("550")))
        << client.last.error.toStdString();
    // A 300-character name fails before sending, with a local message in place of a server reply.
    client.makeDirectoryName(QString(300, QLatin1Char('m')), QString());
    EXPECT_EQ(delegate.next(), "dirMade 0");
    EXPECT_EQ(client.last.error, QStringLiteral("The path is too long."));
}

// --- bounds on what the device sends

TEST_F(FtpSessionTest, aListingThatNeverEndsIsCutOffWithAClearError)
{
    startServer();
    connectAndLogIn();
    ASSERT_TRUE(QDir().mkpath(devicePath("/endless")));
    // The test expects the server to stream this folder's listing without end, so the session's
    // bound cuts it off.
    client.listDir(QStringLiteral("/endless"));
    EXPECT_EQ(delegate.next(), "list none");
    EXPECT_EQ(client.last.status, FtpResult::Failed);
    EXPECT_TRUE(client.last.error.contains(QStringLiteral("“/endless” was cut off")))
        << client.last.error.toStdString();
    // The session goes on.
    client.getPwd();
    EXPECT_EQ(delegate.next(), "pwd");
    // The change of folder before LIST stayed in effect, so the session is still in step.
    EXPECT_EQ(delegate.folder, QStringLiteral("/endless"));
}

struct ListingBoundCase {
    const char* name;
    // The table shows the first field bounding the listing's bytes and the second its lines.
    FtpLimits limits;
    bool listed;
    const char* error; // part of it, when not listed
};

void PrintTo(const ListingBoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListingBoundTest : public FtpSessionTest,
                         public ::testing::WithParamInterface<ListingBoundCase> {};

TEST_P(ListingBoundTest, aListingPastItsBoundsIsNoListing)
{
    startServer();
    connectAndLogIn();
    // A header and 50 entries of 48 bytes each (with CR LF).
    QByteArray canned = "total 50\r\n";
    for (int i = 0; i < 50; ++i)
        canned += QStringLiteral("-rw-r--r-- 1 o g 1 Mar 14 12:30 file-%1.jpg\r\n")
                      .arg(i, 4, 10, QLatin1Char('0'))
                      .toUtf8();
    ASSERT_TRUE(writeFile(devicePath("/pictures/.listing"), canned));
    // The limits are set before the listing is requested.
    client.setLimits(GetParam().limits);
    client.listDir(QStringLiteral("/pictures"));
    EXPECT_EQ(delegate.next(), GetParam().listed ? "list" : "list none");
    if (!GetParam().listed) {
        EXPECT_TRUE(client.last.error.contains(QString::fromUtf8(GetParam().error)))
            << client.last.error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListingBoundTest,
    ::testing::Values(ListingBoundCase{"withinBothBounds", {2400, 51}, true, ""},
                      ListingBoundCase{"oneLineTooMany", {1 << 20, 50}, false, "50 entries"},
                      ListingBoundCase{"bytesPastTheBound", {1000, 1000}, false, "cut off"}),
    [](const ::testing::TestParamInfo<ListingBoundCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(FtpSessionTest, aDownloadLongerThanItsListingIsCutOffAndLeavesNoFile)
{
    startServer();
    connectAndLogIn();
    const QByteArray picture = randomBytes(20000);
    ASSERT_TRUE(writeFile(devicePath("/images/endless.jpg"), picture));
    ASSERT_TRUE(writeFile(devicePath("/images/plain.jpg"), picture));
    // The listing records 20000 bytes for both files. The test expects the server to send the
    // endless one past that size.
    client.listDir(QStringLiteral("/images"));
    ASSERT_EQ(delegate.next(), "list");

    client.downloadRemoteFilePath(QStringLiteral("/images/endless.jpg"), local.filePath("got"));
    EXPECT_EQ(delegate.next(), "fileGot 0");
    EXPECT_TRUE(client.last.error.contains(QStringLiteral("more of “endless.jpg”")))
        << client.last.error.toStdString();
    // The cut-off download leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(local.filePath("got")));

    // A file as long as listed comes whole, and the session goes on.
    client.downloadRemoteFilePath(QStringLiteral("/images/plain.jpg"), local.filePath("plain"));
    EXPECT_EQ(delegate.next(), "fileGot 1");
    EXPECT_EQ(readFile(local.filePath("plain")), picture);
}

TEST_F(FtpSessionTest, aDownloadTakesNoMoreThanTheDiskHasRoomFor)
{
    startServer();
    connectAndLogIn();
    FtpLimits limits;
    limits.keepFreeBytes = 1 << 20;
    limits.freeBytes = [](int) { return qint64(3) << 20; }; // 2 MB of room
    // freeBytes reports 3 MiB, and keepFreeBytes holds 1 MiB back, so 2 MiB is left for downloads.
    client.setLimits(limits);
    ASSERT_TRUE(writeFile(devicePath("/db/endless.db"), randomBytes(1000)));
    ASSERT_TRUE(writeFile(devicePath("/big/large.db"), randomBytes(3 << 20)));
    ASSERT_TRUE(writeFile(devicePath("/big/small.db"), randomBytes(1 << 20)));

    // Not listed: the stream is cut off where the room ends.
    client.downloadRemoteFilePath(QStringLiteral("/db/endless.db"), local.filePath("endless"));
    EXPECT_EQ(delegate.next(), "fileGot 0");
    EXPECT_TRUE(client.last.error.contains(QStringLiteral("no more room")))
        << client.last.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(local.filePath("endless")));

    // Listed larger than the room: refused before it is asked for.
    client.listDir(QStringLiteral("/big"));
    ASSERT_EQ(delegate.next(), "list");
    server->clearCommands();
    // The listed 3 MiB exceeds the 2 MiB of room, so the download is refused without RETR.
    client.downloadRemoteFilePath(QStringLiteral("/big/large.db"), local.filePath("large"));
    EXPECT_EQ(delegate.next(), "fileGot 0");
    EXPECT_TRUE(client.last.error.contains(QStringLiteral("no room for “large.db”")))
        << client.last.error.toStdString();
    EXPECT_TRUE(commandsStartingWith("RETR").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(local.filePath("large")));
    // The listed 1 MiB fits within the 2 MiB of room, so it comes down.
    client.downloadRemoteFilePath(QStringLiteral("/big/small.db"), local.filePath("small"));
    EXPECT_EQ(delegate.next(), "fileGot 1");
}

TEST_F(FtpSessionTest, aFileChangedByThisSideIsNotHeldToItsOldListedSize)
{
    startServer();
    connectAndLogIn();
    // The listing below records 5 bytes for database.db.
    ASSERT_TRUE(writeFile(devicePath("/db/database.db"), "small"));
    client.listDir(QStringLiteral("/db"));
    ASSERT_EQ(delegate.next(), "list");
    const QByteArray larger = randomBytes(50000);
    ASSERT_TRUE(writeFile(local.filePath("up"), larger));
    // This side uploads 50000 bytes over the listed file.
    client.uploadLocalFilePath(local.filePath("up"), QStringLiteral("/db/database.db"));
    ASSERT_EQ(delegate.next(), "fileSent 1");
    // Spelled with a doubled slash, the path still fetches all 50000 bytes, not the 5 the listing
    // recorded.
    client.downloadRemoteFilePath(QStringLiteral("/db//database.db"), local.filePath("down"));
    EXPECT_EQ(delegate.next(), "fileGot 1");
    EXPECT_EQ(readFile(local.filePath("down")), larger);
}

// --- the device's side of a copy

TEST_F(FtpSessionTest, theDeviceSideOfACopyListsAFolderAgainOnlyAfterAChange)
{
    startServer();
    connectAndLogIn();
    ASSERT_TRUE(writeFile(devicePath("/X.cardexo/database.db"), "12345"));
    ASSERT_TRUE(writeFile(devicePath("/X.cardexo/images/1"), "pic"));
    // The copy side works over the client's underlying session.
    DeviceCopySide side(client.session());
    // Counts LIST commands so far, measuring how many listings the side asked for.
    const auto listings = [this] { return commandsStartingWith("LIST").size(); };

    // Whether a name is there costs its folder's listing, once for several names of one folder.
    bool there = false;
    ASSERT_EQ(side.exists("/X.cardexo", there), CopyStep::Done);
    EXPECT_TRUE(there);
    ASSERT_EQ(side.exists("/X.cardexo_temp", there), CopyStep::Done);
    EXPECT_FALSE(there);
    // Both names live in "/", so one listing answers both.
    EXPECT_EQ(listings(), 1);

    // A folder is read from its own listings; a file is named by its own name.
    QList<CopyFile> files;
    ASSERT_EQ(side.files("/X.cardexo", files, there), CopyStep::Done);
    EXPECT_TRUE(there);
    EXPECT_EQ(files, (QList<CopyFile>{{"database.db", 5}, {"images/1", 3}}));
    // Reading /X.cardexo lists it and its images folder, making 3 listings in all. Files come back
    // as paths relative to the folder, with sizes.
    EXPECT_EQ(listings(), 3);
    ASSERT_EQ(side.files("/X.cardexo", files, there), CopyStep::Done);
    // Repeating the call reuses the stored listings and sends no new LIST.
    EXPECT_EQ(listings(), 3);
    // A file path gives that one file under its own name and size.
    ASSERT_EQ(side.files("/X.cardexo/database.db", files, there), CopyStep::Done);
    EXPECT_TRUE(there);
    EXPECT_EQ(files, (QList<CopyFile>{{"database.db", 5}}));
    // A missing path still returns Done, with there false and files emptied.
    ASSERT_EQ(side.files("/none", files, there), CopyStep::Done);
    EXPECT_FALSE(there);
    EXPECT_TRUE(files.isEmpty());

    // Whatever this computer changes on the device, through the side or not, is listed anew.
    ASSERT_TRUE(writeFile(local.filePath("up"), "picture 2"));
    // Uploading through the side adds images/2 with its 9 bytes to the next result.
    ASSERT_EQ(side.put(local.filePath("up"), "/X.cardexo/images/2"), CopyStep::Done);
    ASSERT_EQ(side.files("/X.cardexo", files, there), CopyStep::Done);
    EXPECT_EQ(files, (QList<CopyFile>{{"database.db", 5}, {"images/1", 3}, {"images/2", 9}}));
    client.removeFile(QStringLiteral("/X.cardexo/images/1"));
    ASSERT_EQ(delegate.next(), "fileRemoved 1");
    // images/1 is gone from this result even though it was removed through the client, not through
    // the side.
    ASSERT_EQ(side.files("/X.cardexo", files, there), CopyStep::Done);
    EXPECT_EQ(files, (QList<CopyFile>{{"database.db", 5}, {"images/2", 9}}));
    client.renameDirectory(QStringLiteral("/X.cardexo"), QStringLiteral("/X.cardexo_temp"));
    ASSERT_EQ(delegate.next(), "dirRenamed 1");
    // After the client's rename, the side sees the old name gone and the new one present.
    ASSERT_EQ(side.exists("/X.cardexo", there), CopyStep::Done);
    EXPECT_FALSE(there);
    ASSERT_EQ(side.exists("/X.cardexo_temp", there), CopyStep::Done);
    EXPECT_TRUE(there);
}

} // namespace
