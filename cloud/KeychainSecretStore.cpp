/*
 * Forwards load, save and remove to the keychain module's read, write and remove calls under the
 * service "Cardexo", passing each answer on through the caller's callback. The module is opened on
 * first use and the result, or its failure, is kept for the rest of the run. When it cannot be
 * opened, each call still answers through the event loop with "nothing", false or plain
 * completion, so callers see the same asynchronous shape either way.
 */
#include "KeychainSecretStore.h"

#include "KeychainCalls.h"
#include "ProgramModule.h"
#include "ServiceLog.h"

#include <QTimer>

namespace {
const QString kService = QStringLiteral("Cardexo");

// The module's calls; null, with the reason logged once, when it cannot be opened.
const KeychainCalls* calls()
{
    // A function-local static is initialised once, so a failed open is not retried and its reason
    // is logged only once.
    static const KeychainCalls* opened = [] {
        QString error;
        const auto* module = static_cast<const KeychainCalls*>(ProgramModule::open(
            QStringLiteral("cardexo-keychain.so"), CARDEXO_KEYCHAIN_ENTRY, &error));
        if (!module)
            qCInfo(lcServices, "The secret store cannot be reached: %s", qUtf8Printable(error));
        return module;
    }();
    return opened;
}

// Answers later, as the secret store would.
void later(std::function<void()> answer)
{
    // A zero-delay single shot runs the answer from the event loop after the current call has
    // returned, never inside it.
    QTimer::singleShot(0, std::move(answer));
}
} // namespace

void KeychainSecretStore::load(const QString& key, std::function<void(std::optional<QString>)> done)
{
    const KeychainCalls* keychain = calls();
    if (!keychain)
        return later([done] { done(std::nullopt); });
    keychain->read(
        kService, key,
        [key, done](KeychainCalls::Outcome outcome, const QString& text, const QString& error) {
            // Only a Failed outcome is logged; every outcome other than Done reaches the caller as
            // nullopt.
            if (outcome == KeychainCalls::Outcome::Failed)
                qCInfo(lcServices, "%s: the secret store could not be read (%s)",
                       qUtf8Printable(key), qUtf8Printable(error));
            done(outcome == KeychainCalls::Outcome::Done ? std::optional<QString>(text)
                                                         : std::nullopt);
        });
}

void KeychainSecretStore::save(const QString& key, const QString& value,
                               std::function<void(bool)> done)
{
    const KeychainCalls* keychain = calls();
    if (!keychain)
        return later([done] { done(false); });
    keychain->write(kService, key, value,
                    [key, done](KeychainCalls::Outcome outcome, const QString& error) {
                        // Every outcome other than Done is logged and reported as false.
                        if (outcome != KeychainCalls::Outcome::Done)
                            qCInfo(lcServices, "%s: the secret store could not be written (%s)",
                                   qUtf8Printable(key), qUtf8Printable(error));
                        done(outcome == KeychainCalls::Outcome::Done);
                    });
}

void KeychainSecretStore::remove(const QString& key, std::function<void()> done)
{
    const KeychainCalls* keychain = calls();
    if (!keychain)
        return later(std::move(done));
    // Removal reports no outcome, so the caller only learns that it has ended.
    keychain->remove(kService, key, std::move(done));
}
