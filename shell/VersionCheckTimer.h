#pragma once

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

// The weekly version check: first a minute after it starts, then whenever a week has passed
// since "LastUpdatesCheck". Times come from the platform Clock, so tests move them.
class VersionCheckTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartDelaySeconds = 60;
    static constexpr double kWeekSeconds = 604800;

    // `silentCheck` starts a check that reports to no one.
    explicit VersionCheckTimer(std::function<void()> silentCheck, QObject* parent = nullptr);

    // On (re)starts the timer, off stops it; turning it on twice keeps one timer.
    void setCheckTimer(bool on);
    bool isActive() const { return timer_.isActive(); }
    // The wait before the next firing, in seconds.
    double nextFiringSeconds() const { return timer_.interval() / 1000.0; }

    // The timer's action: a silent check when one is due, then the next firing.
    void checkTimerAction();

    // Seconds until a check is due after the last one (0 or less: due now); nullopt when no
    // check was ever read.
    static std::optional<double> remainingSeconds(const QVariant& lastCheck, double now);
    // The wait after a firing: a week after a check, else what remains, never more than a week.
    static double nextWait(const std::optional<double>& remaining);

private:
    std::function<void()> silentCheck_;
    QTimer timer_;
};
