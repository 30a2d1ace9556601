#pragma once

#include "FakeDropbox.h"

#include <QString>

#include <memory>

class DropboxClient;
class MemoryTokenStore;

// A fake Dropbox with the program's settings pointed at it, and the program's client linked to
// it with its token in memory. The client is the shared one until this object goes.
class FakeDropboxLink {
public:
    explicit FakeDropboxLink(FakeDropbox::Options options = {});
    ~FakeDropboxLink();

    // False when the server did not start or the link was not made; errorText() says why.
    bool start();
    QString errorText() const { return error_; }

    FakeDropbox& server() { return *server_; }
    DropboxClient& client() { return *client_; }
    MemoryTokenStore& store() { return *store_; }

private:
    FakeDropbox::Options options_;
    std::unique_ptr<FakeDropbox> server_;
    MemoryTokenStore* store_ = nullptr;
    std::unique_ptr<DropboxClient> client_;
    QString error_;
};
