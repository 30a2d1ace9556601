#include "Alert.h"

#include "ModalChild.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

struct HookState {
    QMutex mutex;
    bool enabled = false;
    QList<AlertResult> answers;
    QList<AlertRequest> shown;
    int unscripted = 0;
    bool modalLoop = true;
};

HookState& hook()
{
    static HookState state;
    return state;
}

// Gives the focus to a widget once its window has been shown.
class FocusOnShow : public QObject {
public:
    explicit FocusOnShow(QWidget* target) : QObject(target), target_(target) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(
                target_, [target = target_] { target->setFocus(Qt::OtherFocusReason); },
                Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* target_;
};

int defaultIndex(const AlertRequest& request)
{
    const int count = request.buttons.isEmpty() ? 1 : int(request.buttons.size());
    return request.defaultButton >= 0 && request.defaultButton < count ? request.defaultButton : 0;
}

// A label wraps only between words: a run of letters longer than a line (a long database name)
// would widen the alert past the screen or be cut. Zero-width spaces let it break anywhere.
QString breakableText(const QString& text)
{
    constexpr int kLongestRun = 32;
    QString out;
    out.reserve(text.size() + text.size() / kLongestRun);
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kLongestRun) {
            out.append(QChar(0x200B));
            run = 1;
        }
        out.append(c);
    }
    return out;
}

// Answers from the test script when the hook is on; nullopt means "show it to a person".
std::optional<AlertResult> scriptedAnswer(const AlertRequest& request)
{
    HookState& h = hook();
    QMutexLocker lock(&h.mutex);
    if (!h.enabled)
        return std::nullopt;
    h.shown.append(request);
    if (!h.answers.isEmpty())
        return h.answers.takeFirst();
    ++h.unscripted;
    return AlertResult{defaultIndex(request), request.textFieldValue};
}

QMessageBox::Icon iconFor(const AlertRequest& request)
{
    switch (request.icon) {
    case AlertIcon::Warning:
        return QMessageBox::Warning;
    case AlertIcon::Information:
        return QMessageBox::Information;
    case AlertIcon::Critical:
        return QMessageBox::Critical;
    case AlertIcon::Automatic:
        break;
    }
    // A prompt for a name asks, it warns of nothing.
    if (request.hasTextField)
        return QMessageBox::NoIcon;
    // A success or a plain notice under a warning sign reads as a problem.
    const QString title = request.messageText.trimmed();
    if (title == QLatin1String("Error"))
        return QMessageBox::Critical;
    if (title == QLatin1String("Info") ||
        title.contains(QLatin1String("succe"), Qt::CaseInsensitive))
        return QMessageBox::Information;
    return QMessageBox::Warning;
}

// A window hands every size of its icon to the window system as it is made, twice: up to 256
// pixels of the program's icon, a third of a megabyte, would hold up each alert. An alert stands
// for a moment in front of its window; its title bar shows only a small icon.
void giveSmallIcon(QMessageBox* box)
{
    const QIcon inherited = box->windowIcon(); // its window's, or the program's
    if (inherited.isNull())
        return;
    QIcon small;
    for (const int side : {16, 32})
        small.addPixmap(inherited.pixmap(QSize(side, side)));
    box->setWindowIcon(small);
}

int escapeIndex(const AlertRequest& request, const QStringList& buttons)
{
    if (request.escapeButton >= 0)
        return request.escapeButton;
    const QString cancel = QCoreApplication::translate("Alert", "Cancel");
    for (int i = buttons.size() - 1; i >= 0; --i)
        if (buttons[i] == cancel || buttons[i] == QLatin1String("Cancel"))
            return i;
    return buttons.size() == 2 ? 1 : -1;
}

QMessageBox* buildBox(const AlertRequest& request, QWidget* parent, QLineEdit** field)
{
    auto* box = new QMessageBox(parent);
    giveSmallIcon(box);
    box->setTextFormat(Qt::PlainText);
    box->setText(breakableText(
        QCoreApplication::translate("Alert", request.messageText.toUtf8().constData())));
    box->setInformativeText(breakableText(
        QCoreApplication::translate("Alert", request.informativeText.toUtf8().constData())));
    // The box's text format reaches its first text only; the second carries names from outside
    // (a bundle, a file, a device) that must never be read as markup.
    for (auto* label : box->findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->setIcon(iconFor(request));
    const int defaultButton = defaultIndex(request);
    const QStringList buttons =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* b =
            box->addButton(QCoreApplication::translate("Alert", buttons[i].toUtf8().constData()),
                           i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        b->setProperty("alertIndex", i);
        if (i == defaultButton)
            box->setDefaultButton(b);
        if (i == escapeIndex(request, buttons))
            box->setEscapeButton(b);
    }
    if (request.help) {
        QPushButton* help =
            box->addButton(QCoreApplication::translate("Alert", "Help"), QMessageBox::HelpRole);
        // The box closes on every button it knows of: this one only shows the help.
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QAbstractButton::clicked, box, [show = request.help] { show(); });
    }
    // The message box sizes itself to its text; a spacer across the whole grid keeps it wide
    // enough for its title and for sentences that read as sentences.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(
            new QSpacerItem(Alert::kMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    *field = nullptr;
    if (request.hasTextField) {
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("alertTextField"));
        edit->setText(request.textFieldValue);
        edit->setPlaceholderText(request.textFieldPlaceholder);
        if (request.secureTextField)
            edit->setEchoMode(QLineEdit::Password);
        // The field goes between the text and the buttons.
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        auto* buttonBox = box->findChild<QDialogButtonBox*>();
        const int at = grid && buttonBox ? grid->indexOf(buttonBox) : -1;
        if (at >= 0) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
            grid->removeWidget(buttonBox);
            grid->addWidget(edit, row, 0, 1, grid->columnCount());
            grid->addWidget(buttonBox, grid->rowCount(), column, rowSpan, columnSpan);
        } else if (grid) {
            grid->addWidget(edit, grid->rowCount(), 0, 1, grid->columnCount());
        }
        // Showing the box puts the focus on its default button: the typing goes to the field.
        box->installEventFilter(new FocusOnShow(edit));
        *field = edit;
    }
    return box;
}

AlertResult resultOf(QMessageBox* box, QLineEdit* field)
{
    AlertResult r;
    QAbstractButton* clicked = box->clickedButton();
    r.button = clicked ? clicked->property("alertIndex").toInt() : -1;
    if (field)
        r.text = field->text();
    return r;
}

} // namespace

QMessageBox* Alert::build(const AlertRequest& request, QWidget* parent)
{
    QLineEdit* field = nullptr;
    return buildBox(request, parent, &field);
}

AlertResult Alert::run(const AlertRequest& request, QWidget* parent)
{
    const std::optional<AlertResult> scripted = scriptedAnswer(request);
    // A box needs the widget application's own thread.
    const bool canShow = qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                         QThread::currentThread() == QCoreApplication::instance()->thread();
    if (scripted && (!TestHook::runsModalLoop() || !canShow))
        return *scripted;
    // The window the alert stands in front of gets the focus back, as a window manager gives it.
    const QPointer<QWidget> returnTo = parent ? parent->window() : QApplication::activeWindow();
    AlertResult result{-1, {}};
    {
        QLineEdit* field = nullptr;
        // The box is its parent's child, so it goes when the parent goes (a window closed from
        // a queued call while the box waits); the guard tells and nothing is freed twice.
        const ModalChild<QMessageBox> box(buildBox(request, parent, &field));
        box->setWindowModality(Qt::ApplicationModal);
        if (scripted) {
            // The scripted answer comes from the box's own loop, as a person's would, after
            // whatever was posted before the box went up.
            QTimer::singleShot(0, box.get(), [target = box.get()] { target->done(0); });
        }
        box->exec();
        if (!box)
            return result;
        result = scripted ? *scripted : resultOf(box.get(), field);
    }
    if (returnTo && returnTo->isVisible() && !QApplication::activeWindow()) {
        returnTo->activateWindow();
        // The activation arrives as an event: the caller's next keystroke finds the focus.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return result;
}

void Alert::openSheet(QWidget* window, const AlertRequest& request,
                      std::function<void(const AlertResult&)> done)
{
    if (auto scripted = scriptedAnswer(request)) {
        // Keep the asynchronous contract: the completion never runs inside openSheet().
        // A sheet goes with its window, and so does its completion.
        QObject* context = window ? static_cast<QObject*>(window->window()) : qApp;
        QMetaObject::invokeMethod(
            context, [done = std::move(done), r = *scripted] { done(r); }, Qt::QueuedConnection);
        return;
    }
    QLineEdit* field = nullptr;
    QMessageBox* box = buildBox(request, window ? window->window() : nullptr, &field);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, field, done = std::move(done)](int) { done(resultOf(box, field)); });
    box->open();
}

void Alert::error(const QString& informativeText, QWidget* parent)
{
    run(AlertRequest{QStringLiteral("Error"), informativeText}, parent);
}

void Alert::warning(const QString& informativeText, QWidget* parent)
{
    run(AlertRequest{QStringLiteral("Warning"), informativeText}, parent);
}

void Alert::info(const QString& informativeText, QWidget* parent)
{
    run(AlertRequest{QStringLiteral("Info"), informativeText}, parent);
}

void Alert::TestHook::enable()
{
    QMutexLocker lock(&hook().mutex);
    hook().enabled = true;
}

bool Alert::TestHook::enabled()
{
    QMutexLocker lock(&hook().mutex);
    return hook().enabled;
}

void Alert::TestHook::pushAnswer(AlertResult answer)
{
    QMutexLocker lock(&hook().mutex);
    hook().answers.append(std::move(answer));
}

void Alert::TestHook::pushAnswer(int button, const QString& text)
{
    pushAnswer(AlertResult{button, text});
}

int Alert::TestHook::pendingAnswers()
{
    QMutexLocker lock(&hook().mutex);
    return int(hook().answers.size());
}

QList<AlertRequest> Alert::TestHook::shown()
{
    QMutexLocker lock(&hook().mutex);
    return hook().shown;
}

int Alert::TestHook::unscriptedCount()
{
    QMutexLocker lock(&hook().mutex);
    return hook().unscripted;
}

void Alert::TestHook::reset()
{
    QMutexLocker lock(&hook().mutex);
    hook().answers.clear();
    hook().shown.clear();
    hook().unscripted = 0;
    hook().modalLoop = true;
}

void Alert::TestHook::setRunsModalLoop(bool on)
{
    QMutexLocker lock(&hook().mutex);
    hook().modalLoop = on;
}

bool Alert::TestHook::runsModalLoop()
{
    QMutexLocker lock(&hook().mutex);
    return hook().modalLoop;
}
