/*
 * Connects the generic version check to the program's update window and alerts. A found update
 * opens or refreshes a single VersionCheckWindow, unless its version is the one stored as skipped.
 * The window calls back for the download and when it closes. A check the user started ends in an
 * alert when it did not find a newer version.
 */
#include "DBVersionCheck.h"

#include "ShellAlert.h"
#include "VersionFetcher.h"
#include "WebAddress.h"
#include "WindowPlacement.h"

#include "Alert.h"
#include "Settings.h"
#include "SettingsKeys.h"

DBVersionCheck::DBVersionCheck(std::unique_ptr<VersionFetcher> fetcher, QObject* parent)
    : VersionCheck(std::move(fetcher), parent)
{
}

DBVersionCheck::~DBVersionCheck()
{
    if (window_) {
        // Disconnects first, so nothing the window emits while being deleted reaches this object
        // during its own destruction.
        window_->disconnect(this);
        delete window_;
    }
}

DBVersionCheck& DBVersionCheck::shared()
{
    // Created once on the heap and never deleted, so it lives until the process ends.
    static DBVersionCheck* checker = new DBVersionCheck;
    return *checker;
}

void DBVersionCheck::updateAvailable()
{
    if (Settings::instance().stringValue(SettingsKey::SkipUpdateVersion) == lastVersion())
        return;
    if (!window_)
        window_ = new VersionCheckWindow(this);
    window_->setMessage(versionDictionary().values.value(QStringLiteral("titleText")).toString(),
                        versionDictionary().values.value(QStringLiteral("infoText")).toString());
    WindowPlacement::bringToFront(window_);
}

void DBVersionCheck::downloadUpdate()
{
    WebAddress::open(QUrl(downloadURL()));
}

void DBVersionCheck::controllerWillCloseWindow()
{
    window_ = nullptr;
}

void DBVersionCheck::reportManualCheck(const VersionCheckResult& result)
{
    if (!result.error)
        return;
    const VersionCheckError& error = *result.error;
    QStringList buttons = error.localizedRecoveryOptions();
    if (buttons.isEmpty())
        buttons = {QStringLiteral("OK")};
    AlertRequest request =
        shellAlert(error.localizedDescription(), error.localizedRecoverySuggestion(), buttons);
    if (error.code == VersionCheckError::UpToDate)
        request.icon = AlertIcon::Information;
    const AlertResult answer = Alert::run(request);
    // Button 0 is the first recovery option; for any error but UpToDate it opens the download
    // page.
    if (error.code != VersionCheckError::UpToDate && answer.button == 0)
        WebAddress::openSetting(SettingsKey::DownloadPageURL);
}

#include "moc_DBVersionCheck.cpp"
