#include "KeychainTokenStore.h"

#include <qt6keychain/keychain.h>

namespace {
const QString kService = QStringLiteral("Cardexo");
const QString kKey = QStringLiteral("Dropbox");

template <typename Job> Job* makeJob()
{
    auto* job = new Job(kService);
    job->setAutoDelete(true);
    job->setKey(kKey);
    // Never a plain file beside the settings: without a secret service the link lasts for the
    // session only.
    job->setInsecureFallback(false);
    return job;
}
} // namespace

void KeychainTokenStore::load(std::function<void(const QString&)> done)
{
    auto* job = makeJob<QKeychain::ReadPasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done](QKeychain::Job*) {
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            qInfo("Dropbox: the secret store could not be read (%s)",
                  qUtf8Printable(job->errorString()));
        done(job->error() == QKeychain::NoError ? job->textData() : QString());
    });
    job->start();
}

void KeychainTokenStore::save(const QString& token, std::function<void(bool)> done)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>();
    job->setTextData(token);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done](QKeychain::Job*) {
        if (job->error() != QKeychain::NoError)
            qInfo("Dropbox: the secret store could not be written (%s)",
                  qUtf8Printable(job->errorString()));
        done(job->error() == QKeychain::NoError);
    });
    job->start();
}

void KeychainTokenStore::remove(std::function<void()> done)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job*) { done(); });
    job->start();
}
