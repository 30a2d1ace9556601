/*
 * Answers one JSON question a line over a local socket with one compact JSON line about the
 * application's widgets. startIfAsked makes a probe only for a widget application with the
 * variable set; listen connects the listener before it starts, and serve splits each connection's
 * bytes into lines and hands each to answer, which picks a helper by the "q" member. describe
 * gives each widget the same fields (names, path, screen rectangles, state, accessible and shown
 * text), so the windows, widgets, focus and items replies share one shape. No question sets the
 * focus, a selection or a value.
 */
#include "TestProbe.h"

#include "LocalSocket.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// A scenario asks a handful of small questions; a longer line is not one of them.
constexpr qint64 kLongestRequest = 4096;
// An item view answers for the rows a person could scroll to soon, not for a whole database.
constexpr int kMostRows = 400;

// Four members x, y, w, h, in the coordinates the caller passes; every caller below passes screen
// coordinates.
void putRect(QJsonObject& o, const QRect& r)
{
    o[QStringLiteral("x")] = r.x();
    o[QStringLiteral("y")] = r.y();
    o[QStringLiteral("w")] = r.width();
    o[QStringLiteral("h")] = r.height();
}

// Strips the mnemonic markers from a button or menu text but keeps an escaped ampersand: "Save
// &As" becomes "Save As", "R&&D" becomes "R&D". Doubled ones are parked as \x01 first so the
// removal of single ones cannot touch them.
QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Each step from the widget up to its top-level window, by object name or else class name, top
// first: a nameless QWidget holding a button named save in a window named main gives
// main/QWidget/save.
QString pathOf(const QWidget* w)
{
    QStringList parts;
    for (const QWidget* p = w; p; p = p->parentWidget())
        parts.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                : p->objectName());
    return parts.join(QLatin1Char('/'));
}

QJsonObject describe(const QWidget* w)
{
    QJsonObject o;
    o[QStringLiteral("name")] = w->objectName();
    o[QStringLiteral("class")] = QString::fromLatin1(w->metaObject()->className());
    o[QStringLiteral("path")] = pathOf(w);
    o[QStringLiteral("window")] = w->window()->windowTitle();
    // A window is placed by its frame, title bar included; any other widget by its own rectangle
    // mapped to the screen.
    putRect(o, w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint()), w->size()));
    // The part not clipped by a scroll area or a parent: a click lands only there.
    const QRect seen = w->visibleRegion().boundingRect();
    // An array [x, y, w, h] rather than four members; a widget clipped away entirely has an empty
    // region and gives a width and height of 0.
    o[QStringLiteral("seen")] =
        QJsonArray{w->mapToGlobal(seen.topLeft()).x(), w->mapToGlobal(seen.topLeft()).y(),
                   seen.width(), seen.height()};
    o[QStringLiteral("visible")] = w->isVisible();
    o[QStringLiteral("enabled")] = w->isEnabled();
    o[QStringLiteral("focus")] = w->hasFocus();
    o[QStringLiteral("accessibleName")] = w->accessibleName();
    // What assistive technology says of it: its accessible name, or its text or label's instead.
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w))) {
        o[QStringLiteral("spokenName")] = a->text(QAccessible::Name);
        // The numeric value of QAccessible::Role; spokenName and role are both left out when no
        // accessible interface is found.
        o[QStringLiteral("role")] = int(a->role());
    }
    o[QStringLiteral("takesFocus")] = w->focusPolicy() != Qt::NoFocus;
    const QString text = QStringLiteral("text");
    // The text comes from the first of these classes the widget is, so a widget gets one text
    // member at most; only a checkable button gets checked.
    if (const auto* box = qobject_cast<const QMessageBox*>(w)) {
        o[text] = box->text();
        o[QStringLiteral("informativeText")] = box->informativeText();
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        // Only button texts lose their markers; a label's text goes out as set.
        o[text] = withoutMnemonic(b->text());
        if (b->isCheckable())
            o[QStringLiteral("checked")] = b->isChecked();
    } else if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        o[text] = e->text();
    } else if (const auto* l = qobject_cast<const QLabel*>(w)) {
        o[text] = l->text();
    } else if (const auto* t = qobject_cast<const QTextEdit*>(w)) {
        o[text] = t->toPlainText();
    } else if (const auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
        o[text] = p->toPlainText();
    } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        o[text] = c->currentText();
    } else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
        o[text] = s->text();
    }
    return o;
}

QJsonValue describeOrNull(const QWidget* w)
{
    return w ? QJsonValue(describe(w)) : QJsonValue();
}

QJsonArray windows()
{
    QJsonArray list;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Menus are top-level widgets too, so they are skipped here; actions answers for open
        // menus.
        if (!w->isVisible() || qobject_cast<QMenu*>(w))
            continue;
        QJsonObject o = describe(w);
        o[QStringLiteral("active")] = w->isActiveWindow();
        o[QStringLiteral("modal")] = w->isModal();
        list.append(o);
    }
    return list;
}

QJsonArray widgets(const QJsonObject& request)
{
    const QString name = request.value(QStringLiteral("name")).toString();
    const QByteArray cls = request.value(QStringLiteral("class")).toString().toLatin1();
    const bool hidden = request.value(QStringLiteral("hidden")).toBool();
    QJsonArray list;
    for (QWidget* w : QApplication::allWidgets()) {
        // An empty name or class matches any widget; the class also matches its subclasses through
        // inherits; "hidden":true keeps widgets that are not visible.
        if ((!hidden && !w->isVisible()) || (!name.isEmpty() && w->objectName() != name) ||
            (!cls.isEmpty() && !w->inherits(cls.constData())))
            continue;
        list.append(describe(w));
    }
    return list;
}

QJsonArray actions()
{
    QJsonArray list;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* bar = qobject_cast<QMenuBar*>(w);
        auto* menu = qobject_cast<QMenu*>(w);
        // Only actions with a place on screen: invisible ones, separators and those given no
        // rectangle by their bar or menu are left out.
        if ((!bar && !menu) || !w->isVisible())
            continue;
        for (QAction* a : w->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            const QRect r = bar ? bar->actionGeometry(a) : menu->actionGeometry(a);
            if (r.isEmpty())
                continue;
            QJsonObject o;
            o[QStringLiteral("text")] = withoutMnemonic(a->text());
            // The menu's title, without markers, or "menubar" for an item of a menu bar.
            o[QStringLiteral("in")] =
                bar ? QStringLiteral("menubar") : withoutMnemonic(menu->title());
            o[QStringLiteral("window")] = w->window()->windowTitle();
            o[QStringLiteral("enabled")] = a->isEnabled();
            o[QStringLiteral("checked")] = a->isChecked();
            o[QStringLiteral("submenu")] = a->menu() != nullptr;
            o[QStringLiteral("shortcut")] = a->shortcut().toString(QKeySequence::PortableText);
            putRect(o, QRect(w->mapToGlobal(r.topLeft()), r.size()));
            list.append(o);
        }
    }
    return list;
}

QJsonObject items(const QJsonObject& request)
{
    const QString name = request.value(QStringLiteral("name")).toString();
    const QByteArray cls = request.value(QStringLiteral("class")).toString().toLatin1();
    QAbstractItemView* view = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        // The first widget met in allWidgets that is a visible item view with the asked name and
        // class; only the root's rows are listed.
        if ((name.isEmpty() || w->objectName() == name) &&
            (cls.isEmpty() || w->inherits(cls.constData())) && w->isVisible() &&
            qobject_cast<QAbstractItemView*>(w)) {
            view = static_cast<QAbstractItemView*>(w);
            break;
        }
    }
    QJsonObject o;
    // An empty object when no such view exists or it has no model.
    if (!view || !view->model())
        return o;
    const QAbstractItemModel* model = view->model();
    const QRect shown = view->viewport()->rect();
    const QModelIndex current = view->currentIndex();
    QJsonArray cells;
    const int rowCount = model->rowCount(view->rootIndex());
    int first = 0;
    // By default rows 0 to 399 at most; an empty model gives last = -1 and no cells.
    int last = std::min(rowCount, kMostRows) - 1;
    if (request.value(QStringLiteral("shown")).toBool()) {
        // Only the rows in view: cheap to ask for often, wherever the view is scrolled to.
        const QModelIndex top = view->indexAt(shown.topLeft() + QPoint(1, 1));
        const QModelIndex bottom = view->indexAt(shown.bottomLeft() + QPoint(1, -1));
        first = top.isValid() ? top.row() : 0;
        last = std::min(bottom.isValid() ? bottom.row() : rowCount - 1, first + kMostRows - 1);
    }
    const int columns = model->columnCount(view->rootIndex());
    for (int row = first; row <= last; ++row) {
        // Every model column, hidden ones included.
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QRect r = view->visualRect(index);
            QJsonObject cell;
            cell[QStringLiteral("row")] = row;
            cell[QStringLiteral("column")] = column;
            cell[QStringLiteral("text")] = index.data(Qt::DisplayRole).toString();
            if (const QVariant check = index.data(Qt::CheckStateRole); check.isValid())
                cell[QStringLiteral("checked")] = check.toInt() == Qt::Checked;
            // False for a cell whose visual rectangle is invalid or lies outside the viewport.
            cell[QStringLiteral("shown")] = r.isValid() && shown.intersects(r);
            cell[QStringLiteral("selected")] =
                view->selectionModel() && view->selectionModel()->isSelected(index);
            cell[QStringLiteral("current")] = index == current;
            putRect(cell, QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size()));
            cells.append(cell);
        }
    }
    o[QStringLiteral("view")] = describe(view);
    // The model's full row count, not the number of rows listed.
    o[QStringLiteral("rowCount")] = rowCount;
    o[QStringLiteral("columnCount")] = columns;
    o[QStringLiteral("cells")] = cells;
    return o;
}

} // namespace

TestProbe::TestProbe(QObject* parent) : QObject(parent), server_(new LocalListener(this)) {}

void TestProbe::startIfAsked()
{
    const QString path = qEnvironmentVariable(kEnvironmentVariable);
    // A core application alone is not enough: every answer reads widgets.
    if (path.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Owned by the application object; deleted at once, with its listener, when listening fails.
    auto* probe = new TestProbe(QCoreApplication::instance());
    if (!probe->listen(path)) {
        qWarning("Test probe: cannot listen at %s", qPrintable(path));
        delete probe;
    }
}

bool TestProbe::listen(const QString& path)
{
    // Removes any file already at the path, and connects serve before listening starts.
    QFile::remove(path);
    connect(server_, &LocalListener::connected, this, &TestProbe::serve);
    return server_->listen(path);
}

void TestProbe::serve(LocalConnection* socket)
{
    // The probe keeps each connection, and each is deleted once it disconnects.
    socket->setParent(this);
    connect(socket, &LocalConnection::disconnected, socket, &QObject::deleteLater);
    connect(socket, &LocalConnection::readyRead, this, [this, socket] {
        QByteArray& received = socket->received();
        // Takes each complete line whose newline lies within the first 4096 bytes, answers it and
        // removes it with its newline, so several lines in one read get answers in order. An empty
        // line still gets a reply: its empty object has no q, so the answer is the
        // unknown-question error.
        for (qsizetype end; (end = received.indexOf('\n')) >= 0 && end < kLongestRequest;) {
            const QByteArray request = received.left(end).trimmed();
            received.remove(0, end + 1);
            socket->write(answer(request) + '\n');
        }
        // A line with no end within the limit is dropped with its connection: with a newline at
        // byte 5000 the loop stops before it, and the buffer is longer than 4096 bytes.
        if (received.size() > kLongestRequest)
            socket->abort();
    });
}

QByteArray TestProbe::answer(const QByteArray& request) const
{
    // JSON that does not parse, or that is not an object, gives an empty object, whose q is an
    // empty string.
    const QJsonObject q = QJsonDocument::fromJson(request).object();
    const QString what = q.value(QStringLiteral("q")).toString();
    QJsonObject reply;
    if (what == QLatin1String("windows")) {
        reply[QStringLiteral("windows")] = windows();
    } else if (what == QLatin1String("focus")) {
        // Each of these four is JSON null when Qt reports no such widget.
        reply[QStringLiteral("focus")] = describeOrNull(QApplication::focusWidget());
        reply[QStringLiteral("activeWindow")] = describeOrNull(QApplication::activeWindow());
        reply[QStringLiteral("modal")] = describeOrNull(QApplication::activeModalWidget());
        reply[QStringLiteral("popup")] = describeOrNull(QApplication::activePopupWidget());
    } else if (what == QLatin1String("modal")) {
        // Nothing that lays out, clips or wakes accessibility: a bench asks this all along.
        QJsonObject o;
        if (const QWidget* w = QApplication::activeModalWidget()) {
            o[QStringLiteral("name")] = w->objectName();
            o[QStringLiteral("class")] = QString::fromLatin1(w->metaObject()->className());
            if (const auto* box = qobject_cast<const QMessageBox*>(w)) {
                o[QStringLiteral("text")] = box->text();
                o[QStringLiteral("informativeText")] = box->informativeText();
            }
        }
        // Null, not an empty object, when no modal widget is up; a modal widget always gives at
        // least its class.
        reply[QStringLiteral("modal")] = o.isEmpty() ? QJsonValue() : QJsonValue(o);
    } else if (what == QLatin1String("widgets")) {
        reply[QStringLiteral("widgets")] = widgets(q);
    } else if (what == QLatin1String("actions")) {
        reply[QStringLiteral("actions")] = actions();
    } else if (what == QLatin1String("drag")) {
        // A drag runs while its QDrag object lives, a child of the widget it started from.
        bool dragging = false;
        for (QWidget* w : QApplication::allWidgets())
            dragging = dragging || w->findChild<QDrag*>(QString(), Qt::FindDirectChildrenOnly);
        reply[QStringLiteral("dragging")] = dragging;
    } else if (what == QLatin1String("items")) {
        reply[QStringLiteral("items")] = items(q);
    } else {
        reply[QStringLiteral("error")] = QStringLiteral("unknown question");
    }
    // Compact JSON holds no line break, so each reply is one line once serve adds its newline.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

#include "moc_TestProbe.cpp"
