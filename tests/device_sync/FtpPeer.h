#pragma once

#include <QString>

// A real FTP server on 127.0.0.1 that a test starts and that ends with the object. Its files are
// the local folder root(), which the login lands in.
class FtpPeer {
public:
    virtual ~FtpPeer() = default;

    // False when the server did not come up; errorText() says why.
    virtual bool start() = 0;
    virtual int port() const = 0;
    virtual QString root() const = 0;
    virtual QString user() const = 0;
    virtual QString password() const = 0;
    virtual QString errorText() const = 0;
};
