/*
 * Tells whether the shared client has a linked account, and hands the 401 account check on to
 * DropboxSteps. Fetches the linked account through the steps' client and keeps its display name. A
 * failed fetch goes to DropboxSteps::failed, which logs it and may raise the account check.
 */
#include "DropboxSession.h"

#include "DropboxClient.h"
#include "DropboxSteps.h"

bool DropboxSession::isLinked()
{
    DropboxClient* client = DropboxClient::shared();
    return client && client->isLinked();
}

void DropboxSession::setAccountCheck(std::function<void()> check)
{
    DropboxSteps::setAccountCheck(std::move(check));
}

void DropboxSession::userInfoWithCompletionHandler(QObject* context,
                                                   std::function<void(const DropboxAccount&)> done)
{
    DropboxClient* client = steps_.client();
    // With no client there is no request, and done never runs.
    if (!client)
        return;
    DropboxRequest* request = client->currentAccount();
    // Tracked but not as a transfer: it reports no progress, yet counts for hasRequests and
    // requestsEnded.
    steps_.track(request, false, false);
    QObject::connect(request, &DropboxRequest::finished, context,
                     [this, done](const DropboxResult& result) {
                         if (!result.ok) {
                             steps_.failed("user info", result);
                             return;
                         }
                         const DropboxAccount account = DropboxClient::accountFrom(result.payload);
                         userName_ = account.displayName;
                         if (done)
                             done(account);
                     });
}
