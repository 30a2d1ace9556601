/*
 * Reads the program's built-in HTML texts and builds views for them: read() gives a resource's
 * text, and makeView() shows it read-only, with clicked links handed to WebAddress::open rather
 * than followed inside the view.
 */
#include "TextResources.h"

#include "WebAddress.h"

#include <QFile>
#include <QTextBrowser>

QString TextResources::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Text missing: %s", qUtf8Printable(path));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QTextBrowser* TextResources::makeView(const QString& html, Qt::ScrollBarPolicy verticalScrollBar,
                                      QWidget* parent)
{
    auto* view = new QTextBrowser(parent);
    view->setVerticalScrollBarPolicy(verticalScrollBar);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    // The view never follows a link in place; the anchorClicked handler below passes each link on.
    view->setOpenLinks(false);
    QObject::connect(view, &QTextBrowser::anchorClicked, view,
                     [](const QUrl& url) { WebAddress::open(url); });
    view->setHtml(html);
    return view;
}
