/*
 * Fetches the version document with a GET through the network module, which is looked up on the
 * first fetch that finds it and kept. Each answer becomes either a reply holding the body or a
 * failed reply with the error domain "QNetworkReply" and a text saying why.
 */
#include "VersionFetcher.h"

#include "NetworkAccess.h"

#include <QTimer>

NetworkVersionFetcher::NetworkVersionFetcher(int totalTimeoutMs, qint64 maxBytes)
    : totalTimeoutMs_(totalTimeoutMs), maxBytes_(maxBytes)
{
}

NetworkVersionFetcher::~NetworkVersionFetcher() = default;

void NetworkVersionFetcher::get(const QUrl& url, QObject* context,
                                std::function<void(const Reply&)> done)
{
    Reply failed;
    failed.failed = true;
    failed.errorDomain = QStringLiteral("QNetworkReply");
    // While no module has been found, each fetch looks again, and the lookup's failure text goes
    // into the failed reply.
    if (!requests_) {
        if (const Network::Module* network = Network::module(&failed.errorText))
            requests_ = network->requests();
    }
    if (!requests_) {
        // Answered as a fetch would be: later, on the caller's thread.
        QTimer::singleShot(0, context, [failed, done = std::move(done)] { done(failed); });
        return;
    }
    Network::Request request;
    request.url = url;
    request.post = false;
    request.silenceTimeoutMs = kTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs_;
    request.maxBytes = maxBytes_;
    requests_->send(request, context, {},
                    [failed, done = std::move(done)](const Network::Answer& answer) mutable {
                        // Size and time cuts are tested before the error text, so they get fixed
                        // messages. Only an answer with no cut and no error carries the body.
                        if (answer.cut == Network::Answer::Cut::TooLarge) {
                            failed.errorText = QStringLiteral("The version document is too large.");
                        } else if (answer.cut == Network::Answer::Cut::TooLong) {
                            failed.errorCode = answer.errorCode;
                            failed.errorText = QStringLiteral("The version check took too long.");
                        } else if (!answer.error.isEmpty()) {
                            failed.errorCode = answer.errorCode;
                            failed.errorText = answer.error;
                        } else {
                            Reply reply;
                            reply.body = answer.body;
                            return done(reply);
                        }
                        done(failed);
                    });
}
