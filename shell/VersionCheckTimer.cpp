/*
 * Runs a silent version check on a schedule: the first firing comes a minute after the timer is
 * turned on, and each firing reads the last check time from settings, restarts the timer for the
 * wait that is left and runs the check if one is due. The next firing is scheduled before the
 * check runs.
 */
#include "VersionCheckTimer.h"

#include "Clock.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QDateTime>

#include <algorithm>

VersionCheckTimer::VersionCheckTimer(std::function<void()> silentCheck, QObject* parent)
    : QObject(parent), silentCheck_(std::move(silentCheck))
{
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &VersionCheckTimer::checkTimerAction);
}

void VersionCheckTimer::setCheckTimer(bool on)
{
    timer_.stop();
    if (on)
        timer_.start(kStartDelaySeconds * 1000);
}

std::optional<double> VersionCheckTimer::remainingSeconds(const QVariant& lastCheck, double now)
{
    const QDateTime last = lastCheck.toDateTime();
    if (!last.isValid())
        return std::nullopt;
    // The last check's epoch seconds plus a week, minus now. A check 3 days ago gives 604800 −
    // 259200 = 345600 seconds left.
    return last.toMSecsSinceEpoch() / 1000.0 + kWeekSeconds - now;
}

double VersionCheckTimer::nextWait(const std::optional<double>& remaining)
{
    // Never checked, or overdue: the check runs now and the next firing is a week away. A
    // remainder under a second, such as 0.2, waits 1 second, and that next firing finds the check
    // due.
    if (!remaining || *remaining <= 0)
        return kWeekSeconds;
    // A last check in the future (a clock set back) must not push the next one past a week.
    return std::clamp(*remaining, 1.0, kWeekSeconds);
}

void VersionCheckTimer::checkTimerAction()
{
    const std::optional<double> remaining =
        remainingSeconds(Settings::instance().value(SettingsKey::LastUpdatesCheck), Clock::now());
    const bool due = !remaining || *remaining <= 0;
    timer_.start(int(nextWait(remaining) * 1000));
    if (due && silentCheck_)
        silentCheck_();
}

#include "moc_VersionCheckTimer.cpp"
