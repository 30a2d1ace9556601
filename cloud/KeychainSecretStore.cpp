#include "KeychainSecretStore.h"

#include "ServiceLog.h"

#include <qt6keychain/keychain.h>

namespace {
const QString kService = QStringLiteral("Cardexo");

template <typename Job> Job* makeJob(const QString& key)
{
    auto* job = new Job(kService);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setInsecureFallback(false);
    return job;
}
} // namespace

void KeychainSecretStore::load(const QString& key, std::function<void(std::optional<QString>)> done)
{
    auto* job = makeJob<QKeychain::ReadPasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, key, done](QKeychain::Job*) {
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            qCInfo(lcServices, "%s: the secret store could not be read (%s)", qUtf8Printable(key),
                   qUtf8Printable(job->errorString()));
        done(job->error() == QKeychain::NoError ? std::optional<QString>(job->textData())
                                                : std::nullopt);
    });
    job->start();
}

void KeychainSecretStore::save(const QString& key, const QString& value,
                               std::function<void(bool)> done)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, key, done](QKeychain::Job*) {
        if (job->error() != QKeychain::NoError)
            qCInfo(lcServices, "%s: the secret store could not be written (%s)",
                   qUtf8Printable(key), qUtf8Printable(job->errorString()));
        done(job->error() == QKeychain::NoError);
    });
    job->start();
}

void KeychainSecretStore::remove(const QString& key, std::function<void()> done)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job*) { done(); });
    job->start();
}
