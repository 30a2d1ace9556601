/*
 * Serves the preferences' Dropbox pane through whatever client the lookup function gives at each
 * call. Linking runs one DropboxAuthorisation at a time, held in a QPointer so that an
 * authorisation that already deleted itself reads as null. Its finished signal is mapped onto the
 * pane's three results.
 */
#include "DropboxAccountLinker.h"

#include "DropboxAuthorisation.h"
#include "DropboxClient.h"

DropboxAccountLinker::DropboxAccountLinker(std::function<DropboxClient*()> client)
    : client_(std::move(client))
{
}

DropboxAccountLinker::~DropboxAccountLinker()
{
    // A null QPointer gives a null pointer here, and deleting null does nothing, so this covers
    // both no authorisation and one already gone.
    delete authorisation_.data();
}

bool DropboxAccountLinker::isLinked() const
{
    DropboxClient* client = client_();
    return client && client->isLinked();
}

void DropboxAccountLinker::fetchAccountEmail(QObject* context,
                                             std::function<void(const QString& email)> done)
{
    DropboxClient* client = client_();
    // With no linked client, done is never called.
    if (!client || !client->isLinked())
        return;
    DropboxRequest* request = client->currentAccount();
    QObject::connect(request, &DropboxRequest::finished, context,
                     [done = std::move(done)](const DropboxResult& result) {
                         // On failure only a warning is logged, and done is not called.
                         if (!result.ok) {
                             qWarning("Dropbox account not read: %s",
                                      qUtf8Printable(result.describe()));
                             return;
                         }
                         done(DropboxClient::accountFrom(result.payload).email);
                     });
}

void DropboxAccountLinker::link(
    QObject* context, std::function<void(AuthResult result, const QString& errorText)> done)
{
    // One authorisation at a time: a second click starts afresh.
    delete authorisation_.data();
    auto* authorisation = new DropboxAuthorisation(client_());
    authorisation_ = authorisation;
    QObject::connect(authorisation, &DropboxAuthorisation::finished, context,
                     [done](bool linked, const QString& message) {
                         // A failure with no message counts as the user cancelling; any message
                         // makes it an error.
                         if (linked) // the message says when the link lasts for this run only
                             done(AuthResult::Success, message);
                         else if (message.isEmpty())
                             done(AuthResult::Cancel, QString());
                         else
                             done(AuthResult::Error, message);
                     });
    // The authorisation deletes itself once finished, after which authorisation_ reads as null.
    QObject::connect(authorisation, &DropboxAuthorisation::finished, authorisation,
                     &QObject::deleteLater);
    authorisation->start();
}

void DropboxAccountLinker::unlink()
{
    delete authorisation_.data();
    if (DropboxClient* client = client_())
        client->unlink();
}
