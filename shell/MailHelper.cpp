/*
 * Builds xdg-email argument lists and starts xdg-email, either detached with no follow-up or as an
 * owned QProcess whose end runs a callback. After hand-off, attachment folders are listed in
 * g_kept. Each is removed by a single-shot timer after g_lifetime or by an aboutToQuit hook
 * connected once, whichever comes first. The default mail client is read through xdg-mime and
 * mapped to a MailClient code.
 */
#include "MailHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// A few minutes: long enough for a mail program to attach the files.
constexpr std::chrono::milliseconds kDefaultLifetime = std::chrono::minutes(5);
// Read each time a folder is kept, so a change applies to folders kept afterwards and not to
// timers already running.
std::chrono::milliseconds g_lifetime = kDefaultLifetime;
QStringList g_kept;

// removeOne answers false when removeKeptAttachments() already took the folder, so a late timer
// deletes nothing.
void removeKept(const QString& folder)
{
    if (g_kept.removeOne(folder))
        QDir(folder).removeRecursively();
}

void keepForAWhile(const QString& folder)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is neither a timer loop nor a quit signal, so the folder
    // goes at once.
    if (!app) {
        QDir(folder).removeRecursively();
        return;
    }
    // The static flag connects the quit hook on the first kept folder only; later folders add no
    // duplicate connections.
    static bool quitHooked = false;
    if (!quitHooked) {
        quitHooked = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                         [] { MailHelper::removeKeptAttachments(); });
    }
    g_kept.append(folder);
    // With app as context the lambda is dropped if the application object is destroyed first.
    QTimer::singleShot(g_lifetime, app, [folder] { removeKept(folder); });
}

} // namespace

int MailHelper::mailClientForName(const QString& applicationName)
{
    if (applicationName == QLatin1String("Mail"))
        return Mail;
    if (applicationName == QLatin1String("Microsoft Entourage"))
        return MicrosoftEntourage;
    if (applicationName == QLatin1String("Microsoft Outlook"))
        return MicrosoftOutlook;
    if (applicationName == QLatin1String("Eudora"))
        return Eudora;
    return Mail;
}

int MailHelper::defaultMailClient()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/mailto")});
    // A missing xdg-mime, a query running past 3 s or a crash all answer Mail.
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit)
        return Mail;
    const QString desktopId = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (desktopId.isEmpty())
        return Mail;
    // completeBaseName strips only the last suffix: "org.example.Mail.desktop" gives
    // "org.example.Mail", which matches none of the four names and falls back to Mail.
    return mailClientForName(QFileInfo(desktopId).completeBaseName());
}

QStringList MailHelper::mailArguments(const QString& subject, const QString& body,
                                      const QStringList& attachments)
{
    // --utf8 comes first so xdg-email reads every following text as UTF-8.
    QStringList args{QStringLiteral("--utf8")};
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    for (const QString& file : attachments)
        args << QStringLiteral("--attach") << file;
    return args;
}

void MailHelper::email(const QString& body, const QStringList& attachments)
{
    email(QString(), body, attachments);
}

void MailHelper::email(const QString& subject, const QString& body, const QStringList& attachments)
{
    // Detached: the mail program lives on its own, and the caller never waits for it.
    QProcess::startDetached(QStringLiteral("xdg-email"), mailArguments(subject, body, attachments));
}

void MailHelper::emailAndThen(const QString& body, const QStringList& attachments,
                              std::function<void()> handedOff)
{
    // Parented to the application object so it is destroyed with it even if neither signal ever
    // arrives.
    auto* process = new QProcess(QCoreApplication::instance());
    auto finish = [process, handedOff = std::move(handedOff)] {
        // The property makes finish() act once, whichever signal reaches it first.
        if (process->property("handedOff").toBool())
            return;
        process->setProperty("handedOff", true);
        // deleteLater, since this runs inside a signal of the process itself.
        process->deleteLater();
        if (handedOff)
            handedOff();
    };
    QObject::connect(process, &QProcess::finished, process, finish);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [finish](QProcess::ProcessError error) {
                         // Other errors, a crash for instance, are followed by finished, which
                         // calls finish() itself; only a failed start needs it here.
                         if (error == QProcess::FailedToStart)
                             finish();
                     });
    // xdg-email's output goes to this program's own stdout and stderr instead of a buffer nobody
    // reads.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QStringLiteral("xdg-email"), mailArguments(QString(), body, attachments));
}

QString MailHelper::makePrivateFolder()
{
    // QTemporaryDir replaces the XXXXXX with characters that make the name unique in the system
    // temp folder.
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("cardexo-XXXXXX")));
    if (!dir.isValid())
        return {};
    // The folder must outlive this QTemporaryDir object; it is removed later by the keeping logic
    // or by the caller.
    dir.setAutoRemove(false);
    // Owner read, write and enter only: other users can neither list nor read the attachments.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir.path();
}

bool MailHelper::emailFromPrivateFolder(
    const QString& body,
    const std::function<std::optional<QStringList>(const QString& folder)>& make)
{
    const QString folder = makePrivateFolder();
    if (folder.isEmpty()) {
        qWarning("Error getting temporary directory");
        return false;
    }
    // nullopt gives up; an empty list still hands off a message with no attachments.
    const std::optional<QStringList> attachments = make(folder);
    if (!attachments) {
        QDir(folder).removeRecursively();
        return false;
    }
    emailFromFolder(folder, body, *attachments);
    return true;
}

void MailHelper::emailFromFolder(const QString& folder, const QString& body,
                                 const QStringList& attachments)
{
    // The lifetime timer starts only after xdg-email has ended or failed to start, not when it was
    // launched.
    emailAndThen(body, attachments, [folder] { keepForAWhile(folder); });
}

std::chrono::milliseconds MailHelper::attachmentLifetime()
{
    return g_lifetime;
}

void MailHelper::setAttachmentLifetime(std::chrono::milliseconds lifetime)
{
    g_lifetime = lifetime;
}

QStringList MailHelper::keptAttachmentFolders()
{
    return g_kept;
}

void MailHelper::removeKeptAttachments()
{
    // Copied and cleared first, so a pending removeKept() timer later finds nothing to remove.
    const QStringList folders = g_kept;
    g_kept.clear();
    for (const QString& folder : folders)
        QDir(folder).removeRecursively();
}
