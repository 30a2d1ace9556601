#pragma once

#include <QObject>

// Gives the keyboard back to a dialog's owner window when the dialog closes.
//
// Closing two windows back to back (an alert, then the sheet it sat on) can leave a window
// manager with nothing focused: it moves the focus to the sheet, which is gone by the time the
// move lands. The user's next key press then reaches no window at all.
class FocusReturn : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application; owned by the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
