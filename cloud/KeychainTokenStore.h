#pragma once

#include "DropboxTokenStore.h"

// The token in the desktop's secret store (Secret Service or KWallet, through QtKeychain),
// under the service "Cardexo" and the key "Dropbox".
class KeychainTokenStore : public DropboxTokenStore {
public:
    void load(std::function<void(const QString&)> done) override;
    void save(const QString& token, std::function<void(bool)> done) override;
    void remove(std::function<void()> done) override;
};
