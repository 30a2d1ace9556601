#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What an access-code prompt is for; it picks the window's title.
enum AccessCodePromptMode {
    AccessCodeAccessApplication = 0,
    AccessCodeTurnOffProtection = 1,
    AccessCodeAccessFeature = 2,
};

// The modal access-code window as the lock drives it. The window reports its buttons to
// AccessCodeLock::passwdButtonClick() with the button's tag and edits to controlTextDidChange().
class AccessCodeWindowView {
public:
    virtual ~AccessCodeWindowView() = default;
    virtual void setTitleText(const QString& text) = 0;
    virtual void setTitleHeight(int height) = 0; // 22 one line, 34 two lines; y stays 90
    virtual QString fieldText() const = 0;
    virtual void setFieldText(const QString& text) = 0;
    virtual int okTag() const = 0;
    virtual void setOkTag(int tag) = 0;
    virtual void setOkEnabled(bool enabled) = 0;
    virtual void setOkTitle(const QString& title) = 0;
    virtual void setBiometricsCheckboxVisible(bool visible) = 0;
    virtual bool biometricsCheckboxState() const = 0;
    virtual void setBiometricsCheckboxState(bool on) = 0;
    // Runs the window application-modally; answers the tag given to endModal().
    virtual int runModal() = 0;
    virtual void endModal(int tag) = 0;
    virtual void orderOut() = 0;
};

// The access-code lock: prompts, setting a new code, and the lock button's protection toggle.
// Settings: "Protect", "ProtectPasswd" (digest only), "AllowBiometrics".
class AccessCodeLock : public QObject {
    Q_OBJECT
public:
    // OK button tags: what a click means.
    enum OkTag { TagCancel = 0, TagVerify = 1, TagFirstEntry = 2, TagConfirm = 3 };

    explicit AccessCodeLock(AccessCodeWindowView* window, QObject* parent = nullptr);
    // The window is made by `makeWindow` when a prompt first needs it.
    explicit AccessCodeLock(std::function<AccessCodeWindowView*()> makeWindow,
                            QObject* parent = nullptr);

    static bool isProtected();
    // Biometric authentication does not exist here: the code window shows directly.
    static bool canEvaluateBiometrics() { return false; }

    // The prompt with biometrics first; `reply` gets true when the user proved to be the owner.
    void askPassword(QString& out, int mode, const std::function<void(bool)>& reply);
    // The code window alone, modal; does not look at "Protect".
    bool askPassword(QString& out, int mode);
    // For the Use section: true at once when protection is off.
    bool askPasswordFromUseSectionWithInfoText(const QString& text);
    // Two-step entry of a new code; true when a new code was stored.
    bool setPassword(QString& out);

    // The window's buttons and its field.
    void passwdButtonClick(int tag);
    void controlTextDidChange();

    // The lock button of the main window: on means protected; its tag follows the protection.
    bool lockButtonOn() const { return lockButtonOn_; }
    int lockButtonTag() const { return lockButtonTag_; }
    void setLockButtonOn(bool on);
    // The button's action, with its state after the click.
    void lockButton(bool nowOn);
    // A click on the lock button (menu command 56).
    void performLockButtonClick() { lockButton(!lockButtonOn_); }

    bool isRunning() const { return running_; }

signals:
    void lockButtonChanged(bool on);

private:
    int runWindow();
    AccessCodeWindowView* window();
    void setLockButtonTag(int tag) { lockButtonTag_ = tag; }

    std::function<AccessCodeWindowView*()> makeWindow_;
    AccessCodeWindowView* window_ = nullptr;
    QString pendingFirstEntry_;
    bool lockButtonOn_ = false;
    int lockButtonTag_ = 0;
    bool running_ = false;
};
