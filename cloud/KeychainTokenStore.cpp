#include "KeychainTokenStore.h"

#include "KeychainSecretStore.h"

namespace {
const QString kKey = QStringLiteral("Dropbox");
} // namespace

void KeychainTokenStore::load(std::function<void(const QString&)> done)
{
    // Without a secret service the link lasts for the session only.
    KeychainSecretStore().load(
        kKey, [done](std::optional<QString> token) { done(token.value_or(QString())); });
}

void KeychainTokenStore::save(const QString& token, std::function<void(bool)> done)
{
    KeychainSecretStore().save(kKey, token, std::move(done));
}

void KeychainTokenStore::remove(std::function<void()> done)
{
    KeychainSecretStore().remove(kKey, std::move(done));
}
