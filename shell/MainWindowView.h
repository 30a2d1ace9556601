#pragma once

#include <QObject>

#include <functional>

class QMainWindow;
class QToolButton;
class QWidget;

// The library window's widgets: its title view, the content area the library fills, and the
// bottom bar with the access-code lock button. Its close button asks `shouldClose`.
class MainWindowView : public QObject {
    Q_OBJECT
public:
    explicit MainWindowView(std::function<bool()> shouldClose);
    ~MainWindowView() override;

    // Centred on the screen, or at the frame stored at the last quit; in front.
    void showAtSavedFrame();

    QMainWindow* window() const { return window_; }
    QWidget* titleView() const { return titleView_; }
    QWidget* container() const { return container_; }
    // Holds the lock button until the library takes it.
    QWidget* bottomBar() const { return bottomBar_; }
    QToolButton* lockButton() const { return lockButton_; }

private:
    QMainWindow* window_ = nullptr;
    QWidget* titleView_ = nullptr;
    QWidget* container_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QToolButton* lockButton_ = nullptr;
};
