/*
 * Builds the non-modal update dialog and routes its buttons. Skip stores the delegate's version
 * under the skip setting, Download asks the delegate to download, and all three buttons close the
 * window. Closing emits finished, which tells the delegate once that the window is closing and
 * then drops it, so no later action reaches it. The check box writes the automatic-check setting
 * directly.
 */
#include "VersionCheckWindow.h"
#include "WindowPlacement.h"

#include "Settings.h"
#include "SettingsKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

VersionCheckWindow::VersionCheckWindow(VersionCheckWindowDelegate* delegate, QWidget* parent)
    : QDialog(parent), delegate_(delegate)
{
    setObjectName(QStringLiteral("VersionCheckWindow"));
    // With delete-on-close the dialog frees itself once closed, taking its child widgets with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("messageTextField"));
    // Plain text, so the version document's text is shown as written and never read as rich text.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setMinimumWidth(360);

    checkButton_ = new QCheckBox(tr("Automatically check for updates"), this);
    checkButton_->setChecked(Settings::instance().boolValue(SettingsKey::AutoCheckForUpdates));
    connect(checkButton_, &QCheckBox::clicked, this, [this] { toggleVersionCheck(); });

    skip_ = new QPushButton(tr("Skip This Version"), this);
    later_ = new QPushButton(tr("Remind Me Later"), this);
    download_ = new QPushButton(tr("Download"), this);
    download_->setDefault(true);
    connect(skip_, &QPushButton::clicked, this, [this] { skipThisVersionAction(); });
    connect(later_, &QPushButton::clicked, this, [this] { laterAction(); });
    connect(download_, &QPushButton::clicked, this, [this] { downloadAction(); });
    connect(this, &QDialog::finished, this, [this] { windowClosed(); });

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->addWidget(message_, 1);
    text->addWidget(checkButton_);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(skip_);
    buttons->addStretch();
    buttons->addWidget(later_);
    buttons->addWidget(download_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

void VersionCheckWindow::setMessage(const QString& title, const QString& text)
{
    setWindowTitle(title);
    message_->setText(text);
}

void VersionCheckWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred only on the first show, so a window the person has moved stays put when it is shown
    // again.
    if (centred_)
        return;
    centred_ = true;
    WindowPlacement::centreOnScreen(this);
}

void VersionCheckWindow::toggleVersionCheck()
{
    Settings& settings = Settings::instance();
    // Flips the stored value rather than reading the box, then sets the box to match, so the
    // setting and the box agree afterwards.
    const bool on = !settings.boolValue(SettingsKey::AutoCheckForUpdates);
    settings.setValue(SettingsKey::AutoCheckForUpdates, on);
    checkButton_->setChecked(on);
}

void VersionCheckWindow::skipThisVersionAction()
{
    if (delegate_)
        Settings::instance().setValue(SettingsKey::SkipUpdateVersion, delegate_->lastVersion());
    close();
}

void VersionCheckWindow::laterAction()
{
    close();
}

void VersionCheckWindow::downloadAction()
{
    if (delegate_)
        delegate_->downloadUpdate();
    close();
}

void VersionCheckWindow::windowClosed()
{
    // closed_ ignores a second finished signal. std::exchange clears delegate_ before the call, so
    // a skip or download after closing does not reach the delegate.
    if (closed_)
        return;
    closed_ = true;
    if (VersionCheckWindowDelegate* delegate = std::exchange(delegate_, nullptr))
        delegate->controllerWillCloseWindow();
}

#include "moc_VersionCheckWindow.cpp"
