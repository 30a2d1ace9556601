#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

// What the update window asks of the version check that opened it.
class VersionCheckWindowDelegate {
public:
    virtual ~VersionCheckWindowDelegate() = default;
    virtual void downloadUpdate() = 0;
    virtual QString lastVersion() const = 0;
    virtual void controllerWillCloseWindow() = 0;
};

// The update window: the announced version's title and text, a box for the weekly check, and
// Skip This Version, Remind Me Later and Download. Deletes itself when closed.
class VersionCheckWindow : public QDialog {
    Q_OBJECT
public:
    explicit VersionCheckWindow(VersionCheckWindowDelegate* delegate, QWidget* parent = nullptr);

    void setMessage(const QString& title, const QString& text);

    QLabel* messageTextField() const { return message_; }
    QCheckBox* checkButton() const { return checkButton_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* downloadButton() const { return download_; }

    void toggleVersionCheck();
    void skipThisVersionAction();
    void laterAction();
    void downloadAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void windowClosed();

    VersionCheckWindowDelegate* delegate_;
    QLabel* message_ = nullptr;
    QCheckBox* checkButton_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* download_ = nullptr;
    bool centred_ = false;
    bool closed_ = false;
};
