#pragma once

#include <QString>

#include <functional>

// Where the Dropbox link's long-lived token is kept between runs. The desktop's secret store in
// the program; a store in memory where no secret service can run (tests). Answers arrive on the
// main thread, possibly later.
class DropboxTokenStore {
public:
    virtual ~DropboxTokenStore() = default;
    // `done` gets the stored token, empty when there is none or the store cannot be read.
    virtual void load(std::function<void(const QString& token)> done) = 0;
    // `done` gets false when the token could not be stored.
    virtual void save(const QString& token, std::function<void(bool stored)> done) = 0;
    virtual void remove(std::function<void()> done) = 0;
};

// Keeps the token for the life of the object only.
class MemoryTokenStore : public DropboxTokenStore {
public:
    void load(std::function<void(const QString&)> done) override { done(token_); }
    void save(const QString& token, std::function<void(bool)> done) override
    {
        token_ = token;
        done(!failSaves_);
    }
    void remove(std::function<void()> done) override
    {
        token_.clear();
        done();
    }
    QString token() const { return token_; }
    // Stands in for a desktop without a secret service.
    void setFailSaves(bool fail) { failSaves_ = fail; }

private:
    QString token_;
    bool failSaves_ = false;
};
