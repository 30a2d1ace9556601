/*
 * Builds the action menu of phone and e-mail values and opens link values. actions() adds an
 * iMessage or FaceTime item only when UrlOpener reports a handler for that scheme, then a mail
 * item for an e-mail field. Each item's URL is built when it is triggered. openLink() runs the
 * foreign-link check itself, so a refused link gets a warning rather than nothing.
 */
#include "ContactMenu.h"

#include "Alert.h"

#include "ContactUrls.h"
#include "FieldType.h"
#include "UrlOpener.h"

#include <QAction>
#include <QCoreApplication>

namespace ContactMenu {

QList<QAction*> actions(FieldType fieldType, const QString& text, QObject* parent)
{
    QList<QAction*> out;
    if (fieldType != FieldType::Phone && fieldType != FieldType::Email)
        return out;
    // `text` and the function pointer are captured by value because the slot runs after actions()
    // has returned. Using the action as the connection's context ends the connection when the
    // action is deleted with `parent`.
    const auto add = [&](const char* title, QUrl (*url)(const QString&)) {
        auto* action = new QAction(QCoreApplication::translate("ContactMenu", title), parent);
        QObject::connect(action, &QAction::triggered, action,
                         [text, url] { UrlOpener::open(url(text)); });
        out.append(action);
    };
    if (UrlOpener::hasHandler(QStringLiteral("imessage")))
        add("Send iMessage", &ContactUrls::iMessageUrl);
    if (UrlOpener::hasHandler(QStringLiteral("facetime")))
        add("Facetime", &ContactUrls::faceTimeUrl);
    if (fieldType == FieldType::Email)
        add("Send Email", &ContactUrls::mailUrl);
    return out;
}

void openLink(const QString& text, QWidget* parent)
{
    // linkUrl() would only return an invalid URL for such a link, so the check is made here to
    // give the reason.
    if (ContactUrls::isForeignLink(text)) {
        Alert::warning(QCoreApplication::translate(
                           "ContactMenu", "Only web and mail links open. “%1” names a file or "
                                          "another program, which a value never opens.")
                           .arg(text),
                       parent);
        return;
    }
    UrlOpener::open(ContactUrls::linkUrl(text));
}

} // namespace ContactMenu
