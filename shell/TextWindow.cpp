/*
 * A dialog that shows one built-in licence text above a right-aligned Close button.
 * showLicenseWindow() chooses the title and resource, centres the window and brings it to the
 * front. The window deletes itself when closed, so every call makes a fresh one.
 */
#include "TextWindow.h"

#include "TextResources.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TextWindow::TextWindow(const QString& title, const QString& resourcePath, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TextWindow"));
    // Closing frees the window, so callers of showLicenseWindow must not delete it and must not
    // keep the returned pointer past its closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    // A missing resource reads as an empty text, so the window still opens, only blank.
    text_ = TextResources::makeView(TextResources::read(resourcePath), Qt::ScrollBarAlwaysOn, this);

    close_ = new QPushButton(tr("Close"), this);
    close_->setFixedSize(96, 32);
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 14, 12);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);
    resize(565, 403);
}

TextWindow* TextWindow::showLicenseWindow(bool acknowledgments)
{
    // The window has no parent, so it stands on its own rather than inside another window.
    auto* window = acknowledgments
                       ? new TextWindow(tr("Acknowledgments"), TextResources::kAcknowledgments)
                       : new TextWindow(tr("License Agreement"), TextResources::kLicenseAgreement);
    WindowPlacement::centreOnScreen(window);
    WindowPlacement::bringToFront(window);
    return window;
}

#include "moc_TextWindow.cpp"
