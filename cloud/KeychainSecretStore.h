#pragma once

#include "SecretStore.h"

// Secrets in the desktop's secret store (Secret Service or KWallet, through QtKeychain), under
// the service "Cardexo" and the secret's key, through the secret-store module opened at the first
// use. Without a secret service (or the module) nothing is kept: never a
// plain file beside the settings.
class KeychainSecretStore : public SecretStore {
public:
    void load(const QString& key, std::function<void(std::optional<QString>)> done) override;
    void save(const QString& key, const QString& value, std::function<void(bool)> done) override;
    void remove(const QString& key, std::function<void()> done) override;
};
