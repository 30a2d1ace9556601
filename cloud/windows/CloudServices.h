#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <functional>

class QWidget;
struct ShellServices;

// The cloud storage's part in the program: the Dropbox client of the whole run (tokens in the
// desktop's secret store), the account alert, and the cloud-drive backup with its sheets.
namespace CloudServices {

// Makes the Dropbox client and puts it, the account link and the cloud-drive check into the
// shell's `services`, which outlive the run; "Go to settings" opens their preferences.
void install(ShellServices& services);

// True when a Dropbox account is linked. Otherwise shows "Dropbox connection is not set or
// expired." and offers the preferences' Dropbox pane; answers false either way.
bool checkAccount(QWidget* parent = nullptr);
// How "Go to settings" opens the preferences on their Dropbox pane (the preferences set it).
void setShowDropboxSettings(std::function<void()> show);

// The cloud-drive backup: a waiting sheet on `window`, the copies on a worker, then the result
// sheet. Nothing happens when no cloud-drive folder is available. `done` runs at the very end.
void backupToCloudDrive(const QStringList& files, const std::optional<QStringList>& templates,
                        QWidget* window, std::function<void()> done = {});

} // namespace CloudServices
