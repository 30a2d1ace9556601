#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Hands a new message to the desktop's mail program through xdg-email. Nothing is sent by the
// program itself.
class MailHelper {
public:
    // Mail program codes of the default mail application.
    enum MailClient { Mail = 0, MicrosoftEntourage = 1, Eudora = 2, MicrosoftOutlook = 3 };

    // The mail program registered for "mailto:"; the desktop picks among its own programs, so
    // any name other than the four known ones (and none at all) answers Mail.
    static int defaultMailClient();
    static int mailClientForName(const QString& applicationName);

    // Opens a new message with `body` and the files as attachments; returns at once. A failure
    // of the mail program is not reported.
    static void email(const QString& body, const QStringList& attachments);
    static void email(const QString& subject, const QString& body, const QStringList& attachments);
    // As email(); `handedOff` runs on the calling thread once xdg-email has ended (the mail
    // program has the message and its attachments) or could not start.
    static void emailAndThen(const QString& body, const QStringList& attachments,
                             std::function<void()> handedOff);

    // A new folder only this user may enter (0700), for one operation's temporary files; empty
    // when none could be made.
    static QString makePrivateFolder();
    // Lets `make` write the attachments into a fresh private folder and hands the message to the
    // mail program. The mail program may read the files after xdg-email has ended, so the
    // folder is kept until the program quits or attachmentLifetime() has passed, whichever
    // comes first. `make` answers nothing to give up (the folder is removed at once). False
    // when nothing was handed off.
    static bool emailFromPrivateFolder(
        const QString& body,
        const std::function<std::optional<QStringList>(const QString& folder)>& make);
    // As emailFromPrivateFolder(), for attachments already written into `folder`, a folder of
    // makePrivateFolder()'s: it is kept, and then removed, in the same way.
    static void emailFromFolder(const QString& folder, const QString& body,
                                const QStringList& attachments);

    static std::chrono::milliseconds attachmentLifetime();
    static void setAttachmentLifetime(std::chrono::milliseconds lifetime);
    // The folders handed off and still kept.
    static QStringList keptAttachmentFolders();
    // Removes them now, as quitting does.
    static void removeKeptAttachments();

    // The xdg-email arguments: every text and path is an argument of its own, never parsed by a
    // shell. Empty subject or body are left out (xdg-email refuses empty option values).
    static QStringList mailArguments(const QString& subject, const QString& body,
                                     const QStringList& attachments);
};
