#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Secrets kept between runs in the desktop's secret store, never in the settings file. The
// program registers the store it has; without one (tests, a desktop without a secret service)
// nothing is kept. Answers arrive on the main thread, possibly later.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // `done` gets the stored value; nothing when none is stored or the store cannot be read.
    virtual void load(const QString& key, std::function<void(std::optional<QString>)> done) = 0;
    // `done` gets false when the value could not be stored.
    virtual void save(const QString& key, const QString& value,
                      std::function<void(bool stored)> done) = 0;
    virtual void remove(const QString& key, std::function<void()> done) = 0;

    // nullptr until the program registers one.
    static SecretStore* shared();
    static void setShared(std::unique_ptr<SecretStore> store);
};

// The companion's sync password: the value given in the preferences, kept in the secret store
// and read from it at start; the older plain setting answers while neither holds one.
namespace SyncPassword {

QString current();
// Reads the stored password; `done` (may be empty) runs once it is known.
void load(std::function<void()> done = {});
// Takes `password` for this run and stores it; `done` gets false when it could not be kept
// for later runs. An empty password removes it.
void set(const QString& password, std::function<void(bool stored)> done = {});
// Whether a password other than the old setting's is known.
bool isSet();

} // namespace SyncPassword
