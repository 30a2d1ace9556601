/*
 * Builds the library's main window: a QMainWindow whose close button defers to a callback, with a
 * column of a title bar that starts hidden, the library container taking all spare height, and a
 * fixed-height bottom bar holding the checkable access-code button. The view owns the window and
 * deletes it with itself. showAtSavedFrame first centres the window on the primary screen, then
 * applies a saved frame when one is valid, and finally makes it fit the screen and come to the
 * front.
 */
#include "MainWindowView.h"

#include "DBWindowInfo.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The bottom bar's fixed height in pixels.
constexpr int kMainWindowBottomBorder = 58;

// The library window: its close button goes through the application controller.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(std::function<bool()> shouldClose) : shouldClose_(std::move(shouldClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // When the callback refuses, the close event is ignored and the window stays open.
        if (shouldClose_())
            event->accept();
        else
            event->ignore();
    }

private:
    std::function<bool()> shouldClose_;
};
} // namespace

MainWindowView::MainWindowView(std::function<bool()> shouldClose)
{
    window_ = new MainWindow(std::move(shouldClose));
    window_->setObjectName(QStringLiteral("MainWindow"));
    window_->setWindowTitle(tr("Databases"));
    window_->resize(960, 640);

    auto* central = new QWidget(window_);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleView_ = new QWidget(central);
    titleView_->setObjectName(QStringLiteral("titleView"));
    auto* titleLayout = new QHBoxLayout(titleView_);
    auto* title = new QLabel(tr("Databases"), titleView_);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    titleLayout->addWidget(title);
    titleLayout->addStretch();
    titleView_->hide();

    container_ = new QWidget(central);
    container_->setObjectName(QStringLiteral("libraryContainer"));

    auto* bottom = bottomBar_ = new QWidget(central);
    bottom->setObjectName(QStringLiteral("bottomBorder"));
    bottom->setFixedHeight(kMainWindowBottomBorder);
    auto* bottomLayout = new QHBoxLayout(bottom);
    lockButton_ = new QToolButton(bottom);
    lockButton_->setObjectName(QStringLiteral("lockButton"));
    lockButton_->setCheckable(true);
    lockButton_->setText(tr("Access Code"));
    lockButton_->setToolTip(tr("Protect the application with an access code"));
    bottomLayout->addWidget(lockButton_);
    bottomLayout->addStretch();

    layout->addWidget(titleView_);
    // Stretch factor 1 gives the library container every pixel that the title bar and bottom bar
    // leave free.
    layout->addWidget(container_, 1);
    layout->addWidget(bottom);
    window_->setCentralWidget(central);
}

MainWindowView::~MainWindowView()
{
    // The window has no parent, so the view deletes it; its child widgets go with it.
    delete window_;
}

void MainWindowView::showAtSavedFrame()
{
    // Centring comes first, so the window is still centred when no usable frame was saved.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->setGeometry(frame);
    }
    const QString saved = Settings::instance().stringValue(SettingsKey::MainWindowFrame);
    // A saved frame is used only when it parses and has a positive width and height; anything else
    // keeps the centred frame.
    if (const auto rect = rectFromString(saved); rect && rect->width() > 0 && rect->height() > 0)
        window_->setGeometry(rect->toRect());
    // A screen smaller than the window (a scaled one, another monitor since) holds all of it.
    WindowPlacement::fitToScreen(window_);
    WindowPlacement::settleWhenFramed(window_, window_->geometry());
    WindowPlacement::bringToFrontUntilOnScreen(window_);
}

#include "moc_MainWindowView.cpp"
