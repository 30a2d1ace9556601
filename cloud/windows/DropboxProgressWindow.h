#pragma once

#include "DropboxController.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// What the three Dropbox windows share: the status line, the bar counted in files, the Stop
// button and the window's own gateway, which is handed back (not deleted) when the window goes,
// so that a job still running can end its clean-up and reports nothing more.
class DropboxProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit DropboxProgressWindow(QWidget* parent = nullptr);
    ~DropboxProgressWindow() override;

    QString statusText() const;
    QProgressBar* bar() const { return bar_; }
    QPushButton* stopButton() const { return stop_; }
    DropboxController* gateway() const { return gateway_; }

    // The pause before a stopped job's window moves on (2 s; tests shorten it).
    static void setStopPause(int ms);

    // Stop: the job ends as aborted.
    virtual void abort();

protected:
    void setStatus(const QString& text);
    void setBarMaximum(qint64 maximum);
    void setBusy();
    void setProgressName(const QString& format, const QString& name, qint64 count);
    void increaseBar(double by);
    static int stopPause();
    // Lets go of the gateway: its job stops and no report reaches this window.
    void detachGateway();
    // The picking layout of the import and restore windows: `list` above the status line, with
    // Cancel and `okTitle` below, calling pick() and cancelPicking().
    void addPicker(QWidget* list, const QString& okTitle);
    // The list and its buttons, or the bar and Stop.
    void setPicking(bool picking);
    // Shows the window waiting for a listing.
    void showListing(const QString& status);
    virtual void pick() {}
    virtual void cancelPicking() {}

    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;

    QVBoxLayout* layout_ = nullptr;

private:
    QWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* stop_ = nullptr;
    DropboxController* gateway_ = nullptr;
    double value_ = 0;
    int quitToken_ = 0; // the running job's hold on quitting
    void endQuitRefusal();
};
