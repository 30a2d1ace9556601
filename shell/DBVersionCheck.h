#pragma once

#include "VersionCheck.h"
#include "VersionCheckWindow.h"

#include <QPointer>

// The program's version check: a newer version opens the update window, unless the user chose
// to skip exactly that version.
class DBVersionCheck : public VersionCheck, public VersionCheckWindowDelegate {
    Q_OBJECT
public:
    explicit DBVersionCheck(std::unique_ptr<VersionFetcher> fetcher = {},
                            QObject* parent = nullptr);
    ~DBVersionCheck() override;

    // The one checker of the program, created on first use.
    static DBVersionCheck& shared();

    VersionCheckWindow* versionCheckWindow() const { return window_; }

    // The alert that ends a check the user asked for: up to date, or why it failed. A newer
    // version has its window instead.
    static void reportManualCheck(const VersionCheckResult& result);

    // VersionCheckWindowDelegate
    void downloadUpdate() override;
    QString lastVersion() const override { return VersionCheck::lastVersion(); }
    void controllerWillCloseWindow() override;

protected:
    void updateAvailable() override;

private:
    QPointer<VersionCheckWindow> window_;
};
