#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress alert of the library's short jobs: a sheet with a title, a sentence and an
// indeterminate bar, and no button the user could press. A longer job shows how far it is and
// offers Stop.
class ProgressSheet : public QDialog {
    Q_OBJECT
public:
    ProgressSheet(const QString& messageText, const QString& informativeText, QWidget* window);

    // Shows it as a sheet on the window given.
    void begin();
    // Closes and deletes it.
    void end();

    // A bar that fills: `done` of `total` steps, with the sentence changed to `informativeText`
    // when it is not empty.
    void setProgress(qint64 done, qint64 total, const QString& informativeText = {});
    // Shows a Stop button that calls `stop` once and then stays disabled.
    void offerStop(std::function<void()> stop);

    QString messageText() const;
    QString informativeText() const;

    static constexpr int kBarWidth = 298;
    static constexpr int kBarHeight = 22;

protected:
    void reject() override {} // Escape does not end a job

private:
    QLabel* message_ = nullptr;
    QLabel* informative_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* stop_ = nullptr;
};
