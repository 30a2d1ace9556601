#include "SecretStore.h"

#include "Settings.h"
#include "SettingsKeys.h"

namespace {

std::unique_ptr<SecretStore>& sharedStore()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}

const QString kSyncPasswordKey = QStringLiteral("SyncPassword");

// The password of this run, once given or read.
std::optional<QString>& knownPassword()
{
    static std::optional<QString> password;
    return password;
}

} // namespace

SecretStore* SecretStore::shared()
{
    return sharedStore().get();
}

void SecretStore::setShared(std::unique_ptr<SecretStore> store)
{
    sharedStore() = std::move(store);
}

namespace SyncPassword {

QString current()
{
    if (knownPassword() && !knownPassword()->isEmpty())
        return *knownPassword();
    return Settings::instance().stringValue(SettingsKey::SyncPassword);
}

bool isSet()
{
    return knownPassword() && !knownPassword()->isEmpty();
}

void load(std::function<void()> done)
{
    SecretStore* store = SecretStore::shared();
    if (!store) {
        if (done)
            done();
        return;
    }
    store->load(kSyncPasswordKey, [done](std::optional<QString> value) {
        // A password given meanwhile is newer than the stored one.
        if (value && !knownPassword())
            knownPassword() = *value;
        if (done)
            done();
    });
}

void set(const QString& password, std::function<void(bool)> done)
{
    knownPassword() = password;
    // The plain setting of older runs goes: a password is no longer kept in the clear.
    Settings::instance().remove(SettingsKey::SyncPassword);
    SecretStore* store = SecretStore::shared();
    if (!store) {
        if (done)
            done(password.isEmpty());
        return;
    }
    if (password.isEmpty()) {
        store->remove(kSyncPasswordKey, [done] {
            if (done)
                done(true);
        });
        return;
    }
    store->save(kSyncPasswordKey, password, [done](bool stored) {
        if (done)
            done(stored);
    });
}

} // namespace SyncPassword
