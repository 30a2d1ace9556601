#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The progress alert of the library's short jobs: a sheet with a title, a sentence and an
// indeterminate bar, and no button the user could press.
class ProgressSheet : public QDialog {
    Q_OBJECT
public:
    ProgressSheet(const QString& messageText, const QString& informativeText, QWidget* window);

    // Shows it as a sheet on the window given.
    void begin();
    // Closes and deletes it.
    void end();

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
};
