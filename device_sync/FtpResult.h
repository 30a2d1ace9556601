#pragma once

#include <QString>

#include <utility>

// What one FTP step came to, the same everywhere from the session to the alert: done, failed
// (with the server's reply line or the system's error as `error`), refused at login, or stopped.
// The text never holds the password.
struct FtpResult {
    enum Status { Done, Failed, Refused, Stopped };

    FtpResult() = default;
    FtpResult(Status status, QString error = {}) : status(status), error(std::move(error)) {}

    Status status = Done;
    QString error;

    bool ok() const { return status == Done; }
    friend bool operator==(const FtpResult& result, Status status)
    {
        return result.status == status;
    }
};

// A step that gives a value besides its result; `value` is meaningful when ok().
template <typename T> struct FtpReply : FtpResult {
    T value{};
};
