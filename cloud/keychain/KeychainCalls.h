#pragma once

#include <QString>

#include <functional>

// What the secret-store module (cardexo-keychain.so) offers: QtKeychain's jobs, in a module of
// their own so that the program loads that library only when it first reads or keeps a secret.
// Each call runs `done` once, on the main thread.
struct KeychainCalls {
    enum class Outcome { Done, NotFound, Failed };
    void (*read)(
        const QString& service, const QString& key,
        std::function<void(Outcome outcome, const QString& text, const QString& error)> done);
    void (*write)(const QString& service, const QString& key, const QString& text,
                  std::function<void(Outcome outcome, const QString& error)> done);
    void (*remove)(const QString& service, const QString& key, std::function<void()> done);
};

#define CARDEXO_KEYCHAIN_ENTRY "cardexo_keychain_module"
