#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// Long jobs that move or replace bundles (sync, backup and restore, Dropbox restore, reset)
// register here while they run; quitting then would leave half-moved bundles behind, so the
// application refuses to quit until they end. Safe to use from worker threads.
class QuitRefusalRegistry {
public:
    static QuitRefusalRegistry& instance();

    // Returns a token for end(); `name` says what runs, in the person's words (the quit alert
    // shows it). `stop`, when given, asks the job to stop (main thread); without it the job can
    // only be waited for.
    int begin(const QString& name, std::function<void()> stop = {});
    void end(int token);

    bool isBusy() const;
    bool anyStoppable() const;
    // Asks every job that can stop to stop; main thread.
    void stopAll();
    // Runs `job` on the main thread once no job runs: soon when none runs now.
    void whenIdle(std::function<void()> job);
    QStringList runningJobs() const;

    // Holds a registration for the lifetime of a scope.
    class Job {
    public:
        explicit Job(const QString& name) : token_(instance().begin(name)) {}
        ~Job() { instance().end(token_); }
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

    private:
        int token_;
    };

private:
    QuitRefusalRegistry() = default;
    mutable QMutex mutex_;
    struct Running {
        QString name;
        std::function<void()> stop;
    };
    QMap<int, Running> jobs_;
    QList<std::function<void()>> idleJobs_;
    int nextToken_ = 1;
};
