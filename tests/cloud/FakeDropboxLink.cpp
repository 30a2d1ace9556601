/*
 * Brings up the fake server, points the API, content and authorize addresses in the settings at
 * it, and links a client whose refresh token lives in a memory store. start() waits, with events
 * running, for the client's setup callback. The client is installed as the shared one, and the
 * destructor removes it only if it is still installed.
 */
#include "FakeDropboxLink.h"
#include "TimeScale.h"

#include "DropboxClient.h"
#include "DropboxTokenStore.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

FakeDropboxLink::FakeDropboxLink(FakeDropbox::Options options)
    : options_(std::move(options)), server_(std::make_unique<FakeDropbox>(options_))
{
}

FakeDropboxLink::~FakeDropboxLink()
{
    // Clearing only when the shared client is still ours leaves alone any client installed since.
    if (DropboxClient::shared() == client_.get())
        DropboxClient::setShared(nullptr);
}

bool FakeDropboxLink::start()
{
    if (!server_->start()) {
        error_ = server_->errorText();
        return false;
    }
    // The settings are set before the client is made and set up, so setup already sees the fake
    // server's address.
    for (const QString& key : {SettingsKey::DropboxApiAddress, SettingsKey::DropboxContentAddress,
                               SettingsKey::DropboxAuthorizeAddress})
        Settings::instance().setValue(key, server_->address());
    auto store = std::make_unique<MemoryTokenStore>();
    // The raw pointer is kept before ownership moves into the client; it stays valid while client_
    // lives.
    store_ = store.get();
    client_ = std::make_unique<DropboxClient>(std::move(store));
    DropboxClient::setShared(client_.get());
    // The token is saved first so that setup finds a stored refresh token; the result of the save
    // is ignored.
    store_->save(options_.refreshToken, [](bool) {});
    bool ready = false;
    client_->setupWithAppKey(options_.appKey, [&ready] { ready = true; });
    // The store answers at once or a little later, on this thread.
    QDeadlineTimer deadline(testsupport::scaled(5000));
    // Events run in slices of up to 50 ms until the callback fires or the scaled 5 s pass.
    while (!ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Setup finishing is not enough: the client must also report itself linked.
    if (!ready || !client_->isLinked()) {
        error_ = QStringLiteral("the client was not linked to the fake Dropbox");
        return false;
    }
    return true;
}
