/*
 * Shows a single About dialog with the program icon, its name and credits text that scrolls one
 * point on each timer tick. showAbout() keeps the open window in g_current and brings it forward
 * instead of making another. The window deletes itself on close, and its destructor clears
 * g_current, so the next call builds a fresh one. The scroll timer starts only in showAbout(),
 * after the window has been sized and centred.
 */
#include "AboutWindow.h"

#include "AppInfo.h"
#include "TextResources.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
AboutWindow* g_current = nullptr;

// Replaces only the first occurrence, and the value is HTML-escaped so that a "<" or "&" in it
// cannot change the markup. A missing marker leaves the text unchanged.
QString replaceFirst(QString text, const QString& marker, const QString& value)
{
    const qsizetype at = text.indexOf(marker);
    if (at >= 0)
        text.replace(at, marker.size(), value.toHtmlEscaped());
    return text;
}
} // namespace

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("About %1").arg(AppInfo::displayName()));
    // The window background takes the palette's Base colour, the one used for text areas, so the
    // frameless credits view blends in.
    QPalette look = palette();
    look.setColor(QPalette::Window, look.color(QPalette::Base));
    setPalette(look);
    setAutoFillBackground(true);

    auto* icon = new QLabel(this);
    // Falls back to a standard style icon when no window icon is set.
    icon->setPixmap(windowIcon().isNull() ? style()->standardIcon(QStyle::SP_DirIcon).pixmap(64, 64)
                                          : windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(AppInfo::displayName(), this);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);

    credits_ =
        TextResources::makeView(creditsHtml(TextResources::read(TextResources::kCredits),
                                            AppInfo::shortVersion(), AppInfo::bundleVersion()),
                                Qt::ScrollBarAlwaysOff, this);
    credits_->setObjectName(QStringLiteral("creditsTextView"));
    credits_->setFrameShape(QFrame::NoFrame);
    credits_->setFixedHeight(180);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(credits_, 1);
    setFixedWidth(340);

    connect(&scrollTimer_, &QTimer::timeout, this, &AboutWindow::timerFired);
}

AboutWindow::~AboutWindow()
{
    scrollTimer_.stop();
    // Clearing g_current here lets the next showAbout() create a new window once this one has
    // closed.
    if (g_current == this)
        g_current = nullptr;
}

AboutWindow* AboutWindow::current()
{
    return g_current;
}

AboutWindow* AboutWindow::showAbout()
{
    if (g_current) {
        WindowPlacement::bringToFront(g_current);
        return g_current;
    }
    g_current = new AboutWindow;
    g_current->adjustSize();
    WindowPlacement::centreOnScreen(g_current);
    WindowPlacement::bringToFront(g_current);
    g_current->scrollTimer_.start(kScrollIntervalMs);
    return g_current;
}

QString AboutWindow::creditsHtml(const QString& source, const QString& version,
                                 const QString& build)
{
    return replaceFirst(replaceFirst(source, QStringLiteral("<version>"), version),
                        QStringLiteral("<build>"), build);
}

void AboutWindow::timerFired()
{
    QScrollBar* bar = credits_->verticalScrollBar();
    // For example, with a maximum of 500 the value runs up to 500 and then returns to 0. With a
    // maximum of 3000 it stops at 1999 and returns to 0, because kScrollLimit is 2000.
    const int next = bar->value() + 1;
    // Back to the top after the limit, and also at the end of shorter credits, which would
    // otherwise stay there.
    bar->setValue(next >= kScrollLimit || next > bar->maximum() ? 0 : next);
}

#include "moc_AboutWindow.cpp"
