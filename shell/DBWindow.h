#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

// The window of one open database. Its title is the database name without extension; that name
// is all it keeps of itself across launches ("n" of its restorable state).
class CommandTarget;

class DBWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DBWindow(QWidget* parent = nullptr);
    ~DBWindow() override;

    QVariantMap restorableState() const;
    // Every database window, oldest first.
    static QList<DBWindow*> allWindows();

    // True while a window-modal dialog (a sheet) is open on this window.
    bool hasAttachedSheet() const;

    // Where the menu commands go while this window is the key window (not owned).
    CommandTarget* commandTarget() const { return commandTarget_; }
    void setCommandTarget(CommandTarget* target) { commandTarget_ = target; }

signals:
    void willClose();
    void didBecomeKey();
    void didResignKey();
    // Every change of the focus widget inside this window.
    void firstResponderChanged(QObject* responder);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CommandTarget* commandTarget_ = nullptr;
};
