/*
 * Drives the modal access-code window through the AccessCodeWindowView interface, with the
 * protection state kept in Settings. Each prompt sets the window's title, empty field and OK tag,
 * then blocks in runWindow(). While the window runs, it calls passwdButtonClick() and
 * controlTextDidChange(); these check a code, move a new code through entry and confirmation, and
 * end the modal run with a tag. The prompt then reads that tag and the field, and hides the
 * window. running_ stops a second prompt from starting while one is open.
 */
#include "AccessCodeLock.h"

#include "AccessCodeDigest.h"

#include "Alert.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ShellAlert.h"

AccessCodeLock::AccessCodeLock(AccessCodeWindowView* window, QObject* parent)
    : QObject(parent), window_(window)
{
}

AccessCodeLock::AccessCodeLock(std::function<AccessCodeWindowView*()> makeWindow, QObject* parent)
    : QObject(parent), makeWindow_(std::move(makeWindow))
{
}

AccessCodeWindowView* AccessCodeLock::window()
{
    // The window is made once, on first use, and the same pointer is reused afterwards.
    if (!window_ && makeWindow_)
        window_ = makeWindow_();
    return window_;
}

bool AccessCodeLock::isProtected()
{
    return Settings::instance().boolValue(SettingsKey::Protect, false);
}

int AccessCodeLock::runWindow()
{
    // running_ stays set for the whole modal run; the prompts test it to refuse nesting.
    running_ = true;
    const int tag = window()->runModal();
    running_ = false;
    return tag;
}

void AccessCodeLock::askPassword(QString& out, int mode, const std::function<void(bool)>& reply)
{
    // No biometric check exists here, so the code window is the whole prompt.
    const bool ok = askPassword(out, mode);
    if (reply)
        reply(ok);
}

bool AccessCodeLock::askPassword(QString& out, int mode)
{
    if (running_)
        return false; // prompts never nest
    window()->setBiometricsCheckboxVisible(canEvaluateBiometrics());
    window()->setTitleHeight(34);
    switch (mode) {
    case AccessCodeAccessApplication:
        window()->setTitleText(tr("To access this application,\nplease enter the access code:"));
        break;
    case AccessCodeTurnOffProtection:
        window()->setTitleText(tr("To turn off protection,\nplease enter the access code:"));
        break;
    case AccessCodeAccessFeature:
        window()->setTitleText(tr("To access this feature,\nplease enter the access code:"));
        break;
    default:
        break;
    }
    // OK starts disabled with an empty field; controlTextDidChange() enables it once text is
    // typed.
    window()->setFieldText(QString());
    window()->setOkTag(TagVerify);
    window()->setOkEnabled(false);
    window()->setOkTitle(tr("OK"));
    const int answer = runWindow();
    // The biometrics choice is saved on any answer except cancel.
    if (answer != TagCancel)
        Settings::instance().setValue(SettingsKey::AllowBiometrics,
                                      window()->biometricsCheckboxState());
    // The field text goes to `out` whatever the answer; the return value tells whether the code
    // was accepted.
    out = window()->fieldText();
    window()->orderOut();
    return answer != TagCancel;
}

bool AccessCodeLock::askPasswordFromUseSectionWithInfoText(const QString& text)
{
    // With protection off, no window is shown and the answer is yes at once.
    if (!isProtected())
        return true;
    if (running_)
        return false;
    // Texts shorter than 35 characters get the one-line title height; longer ones get two lines.
    window()->setTitleHeight(text.size() < 35 ? 22 : 34);
    window()->setTitleText(text);
    window()->setFieldText(QString());
    window()->setOkTag(TagVerify);
    window()->setOkEnabled(false);
    const int answer = runWindow();
    window()->orderOut();
    return answer != TagCancel;
}

bool AccessCodeLock::setPassword(QString& out)
{
    if (running_)
        return false;
    window()->setBiometricsCheckboxVisible(canEvaluateBiometrics());
    window()->setBiometricsCheckboxState(
        Settings::instance().boolValue(SettingsKey::AllowBiometrics, false));
    window()->setTitleHeight(34);
    window()->setTitleText(tr("To protect the application\nenter a personal access code:"));
    window()->setFieldText(QString());
    // With TagFirstEntry, the first OK click asks for confirmation instead of ending the window.
    // The code is stored only in the TagConfirm step.
    window()->setOkTag(TagFirstEntry);
    window()->setOkEnabled(false);
    window()->setOkTitle(tr("OK"));
    const int answer = runWindow();
    // Protect is set here as well, and the biometrics choice is saved, once the entry succeeds.
    if (answer != TagCancel) {
        Settings::instance().setValue(SettingsKey::Protect, true);
        Settings::instance().setValue(SettingsKey::AllowBiometrics,
                                      window()->biometricsCheckboxState());
    }
    out = window()->fieldText();
    window()->orderOut();
    return answer != TagCancel;
}

void AccessCodeLock::passwdButtonClick(int tag)
{
    switch (tag) {
    case TagCancel:
        pendingFirstEntry_.clear();
        window()->endModal(TagCancel);
        return;
    case TagVerify: {
        // Only digests are compared. An empty field gives an empty digest, which is never
        // accepted, even when the stored value is empty.
        const QByteArray stored = Settings::instance().dataValue(SettingsKey::ProtectPasswd);
        const QByteArray digest = accessCodeDigest(window()->fieldText());
        if (!digest.isEmpty() && digest == stored) {
            window()->endModal(TagVerify);
            return;
        }
        Alert::run(shellAlert(tr("Error"), tr("Wrong access code")));
        window()->setFieldText(QString()); // ready for another try
        // Clearing the field and then calling controlTextDidChange() disables OK until a new code
        // is typed.
        controlTextDidChange();
        return;
    }
    case TagFirstEntry:
        window()->setTitleHeight(22);
        window()->setTitleText(tr("Confirm the new access code:"));
        // The first entry is held in memory until the confirmation step or a cancel clears it.
        pendingFirstEntry_ = window()->fieldText();
        window()->setFieldText(QString());
        window()->setOkTag(TagConfirm);
        window()->setOkTitle(tr("OK"));
        controlTextDidChange();
        return;
    case TagConfirm: {
        const QString text = window()->fieldText();
        // A mismatch or empty text restarts from the first-entry step with a fresh title and an
        // empty field.
        if (text != pendingFirstEntry_ || text.isEmpty()) {
            Alert::run(shellAlert(tr("The access code you entered does not match"),
                                  tr("Please try again.")));
            window()->setTitleHeight(34);
            window()->setTitleText(tr("To protect the application,\nenter a new access code:"));
            window()->setFieldText(QString());
            window()->setOkTag(TagFirstEntry);
            window()->setOkTitle(tr("OK"));
            controlTextDidChange();
            return;
        }
        Settings::instance().setValue(SettingsKey::Protect, true);
        // Only the digest of the confirmed code is stored, never the text.
        Settings::instance().setValue(SettingsKey::ProtectPasswd, accessCodeDigest(text));
        pendingFirstEntry_.clear();
        window()->endModal(TagConfirm);
        return;
    }
    default:
        window()->endModal(tag);
        return;
    }
}

void AccessCodeLock::controlTextDidChange()
{
    window()->setOkEnabled(!window()->fieldText().isEmpty());
}

void AccessCodeLock::setLockButtonOn(bool on)
{
    // The signal fires only when the state really changes.
    if (lockButtonOn_ == on)
        return;
    lockButtonOn_ = on;
    emit lockButtonChanged(on);
}

void AccessCodeLock::lockButton(bool nowOn)
{
    // The button first shows the clicked state, and the outcome may undo it. Turning protection
    // off needs the current code, and a failed or cancelled prompt turns the button back on.
    // Turning it on runs the two-step new-code entry, and a cancel turns the button off again. The
    // tag follows the outcome: 0 for off, 1 for on.
    setLockButtonOn(nowOn);
    QString out;
    if (!nowOn) {
        askPassword(out, AccessCodeTurnOffProtection, [this](bool ok) {
            if (ok) {
                Settings::instance().setValue(SettingsKey::Protect, false);
                setLockButtonTag(0);
            } else {
                setLockButtonOn(true);
            }
        });
        return;
    }
    if (setPassword(out))
        setLockButtonTag(1);
    else
        setLockButtonOn(false);
}

#include "moc_AccessCodeLock.cpp"
