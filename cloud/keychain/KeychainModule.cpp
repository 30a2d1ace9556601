/*
 * Wraps QtKeychain's read, write and delete jobs as the three plain functions of a KeychainCalls
 * table, which the exported entry point hands out as an untyped pointer. Each call makes a
 * self-deleting job, connects its finished signal to a lambda that reports the outcome, then
 * starts the job.
 */
#include "KeychainCalls.h"

#include <qt6keychain/keychain.h>

namespace {

template <typename Job> Job* makeJob(const QString& service, const QString& key)
{
    auto* job = new Job(service);
    job->setAutoDelete(true);
    job->setKey(key);
    // With no insecure fallback, a missing secret backend fails the job instead of storing the
    // secret in plain storage.
    job->setInsecureFallback(false);
    return job;
}

KeychainCalls::Outcome outcomeOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return KeychainCalls::Outcome::Done;
    case QKeychain::EntryNotFound:
        return KeychainCalls::Outcome::NotFound;
    // Every other error code, such as denied access or no backend, counts as Failed.
    default:
        return KeychainCalls::Outcome::Failed;
    }
}

void read(const QString& service, const QString& key,
          std::function<void(KeychainCalls::Outcome, const QString&, const QString&)> done)
{
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    // The job is the connection's context and deletes itself after finished, so the lambda reads
    // its text and error while it still exists.
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done](QKeychain::Job*) {
        done(outcomeOf(*job), job->textData(), job->errorString());
    });
    job->start();
}

void write(const QString& service, const QString& key, const QString& text,
           std::function<void(KeychainCalls::Outcome, const QString&)> done)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(service, key);
    job->setTextData(text);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, done](QKeychain::Job*) { done(outcomeOf(*job), job->errorString()); });
    job->start();
}

void remove(const QString& service, const QString& key, std::function<void()> done)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>(service, key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job*) { done(); });
    job->start();
}

const KeychainCalls kCalls{read, write, remove};

} // namespace

// extern "C" keeps the symbol unmangled, so the loader can look it up by the name in
// CARDEXO_KEYCHAIN_ENTRY.
extern "C" Q_DECL_EXPORT const void* cardexo_keychain_module()
{
    return &kCalls;
}
