/*
 * Holds the start-up order for a widget-free Host: launchFinished() starts the chain once, and
 * finalizeAppLaunch() writes settings and then asks the access-code gate. A pass clears firstTime_
 * and runs initGUIAndOther(), which replays the queued windows and then the file. A refusal sets
 * gateRefused_ and terminates. Until the gate is passed, restore and open requests are only
 * stored.
 */
#include "LaunchSequence.h"

#include "Settings.h"
#include "SettingsKeys.h"

LaunchSequence::LaunchSequence(Host& host) : host_(host)
{
    Settings::instance().setValue(SettingsKey::SkipUpdateVersion, QString());
}

void LaunchSequence::applicationRestoreWindowWithState(const QVariantMap& state)
{
    const QVariant name = state.value(QStringLiteral("n"));
    // A state without "n" names no window and is dropped.
    if (!name.isValid())
        return;
    const QString text = name.toString();
    if (firstTime_)
        windowsToRestore_.append(text);
    else
        host_.openDBNameFromSavedState(text);
}

bool LaunchSequence::applicationOpenFile(const QString& path)
{
    if (!firstTime_)
        return host_.openFileFromFileManager(path);
    fileToOpen_ = path;
    return true;
}

void LaunchSequence::launchFinished()
{
    // Any later call returns here, so the gate and start-up run once.
    if (started_)
        return;
    started_ = true;
    // The person's choice holds from launch to launch; a first launch checks.
    host_.setCheckTimer(Settings::instance().boolValue(SettingsKey::AutoCheckForUpdates, true));
    host_.observeAutoCheckForUpdates();
    finalizeAppLaunch();
}

void LaunchSequence::finalizeAppLaunch()
{
    host_.writeSettings();
    host_.handlePassword([this](bool passed) {
        if (!passed) {
            gateRefused_ = true;
            host_.terminate();
            return;
        }
        firstTime_ = false;
        initGUIAndOther();
    });
}

void LaunchSequence::initGUIAndOther()
{
    host_.startServiceBrowser();
    host_.showMainWindow();
    // The list is emptied before the opens, so windowsToRestore() reads empty afterwards.
    const QStringList names = windowsToRestore_;
    windowsToRestore_.clear();
    for (const QString& name : names)
        host_.openDBNameFromSavedState(name);
    host_.observeShowImagesInListCol();
    host_.showTitleView();
    host_.installKeyMonitor();
    // The remembered file opens last, after the restored windows and the title view.
    if (!fileToOpen_.isEmpty()) {
        const QString path = fileToOpen_;
        fileToOpen_.clear();
        host_.openFileFromFileManager(path);
    }
}
