/*
 * Looks up network services through Avahi, loading the client library on first use, and hands
 * every result to the main thread before the delegate sees it. browse() builds the threaded poll,
 * the client and the browser in that order, and stop() frees them in reverse. resolve() starts one
 * resolver per request under a number; either its callback or its time-out, whichever comes first,
 * frees it and reports. Avahi's poll thread and the main thread share the resolvers map under the
 * poll lock, and the shared token alive_ drops posted jobs once the object is gone.
 */
#include "AvahiDiscovery.h"

#include "MainThread.h"
#include "OnDemandLibrary.h"
#include "ServiceLog.h"

#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <map>

namespace {

// The Avahi client is opened when devices are first looked for: most runs never sync.
#define AVAHI_DISCOVERY_FUNCTIONS(F)                                                               \
    F(avahi_address_snprint)                                                                       \
    F(avahi_client_free)                                                                           \
    F(avahi_client_new)                                                                            \
    F(avahi_service_browser_free)                                                                  \
    F(avahi_service_browser_new)                                                                   \
    F(avahi_service_resolver_free)                                                                 \
    F(avahi_service_resolver_new)                                                                  \
    F(avahi_strerror)                                                                              \
    F(avahi_threaded_poll_free)                                                                    \
    F(avahi_threaded_poll_get)                                                                     \
    F(avahi_threaded_poll_lock)                                                                    \
    F(avahi_threaded_poll_new)                                                                     \
    F(avahi_threaded_poll_start)                                                                   \
    F(avahi_threaded_poll_stop)                                                                    \
    F(avahi_threaded_poll_unlock)

// Declares avahiClient(), which gives the library's functions and an error text; browse() refuses
// to start while that text is not empty.
CARDEXO_ON_DEMAND_LIBRARY(AvahiClientLibrary, avahiClient, CARDEXO_AVAHI_CLIENT,
                          AVAHI_DISCOVERY_FUNCTIONS)

// Avahi names the type without the final dot.
QByteArray avahiType(const QString& type)
{
    // Example: "_example._tcp." becomes "_example._tcp"; every trailing dot is dropped, not just
    // one.
    QString plain = type;
    while (plain.endsWith(QLatin1Char('.')))
        plain.chop(1);
    return plain.toUtf8();
}

} // namespace

struct AvahiDiscovery::Private {
    AvahiDiscovery* owner = nullptr;
    // A weak copy of alive_: jobs posted from Avahi's thread test it before they touch the owner,
    // which may be destroyed by then.
    std::weak_ptr<int> alive;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    // Resolvers under way, by a number the time-out refers to.
    std::map<int, AvahiServiceResolver*> resolvers;
    // Starts at 1, so 0 can mean no resolver in resolve() and an already timed-out one in
    // resolvedCallback().
    int nextResolver = 1;

    // Runs `job` on the main thread while the discovery lives.
    void toMain(std::function<void(AvahiDiscovery&)> job)
    {
        // Owner and alive are copied into the job; the destructor resets alive_ first, so a job
        // run afterwards finds it expired and does nothing.
        MainThread::post([owner = owner, alive = alive, job = std::move(job)] {
            if (!alive.expired())
                job(*owner);
        });
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* data)
    {
        auto* d = static_cast<Private*>(data);
        // Only appearances and disappearances are passed on; any other browser event is dropped
        // without a report.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        // Copied into QStrings here, because the job runs later on the main thread, after this
        // callback has returned.
        const DiscoveredService service{QString::fromUtf8(name), QString::fromUtf8(type),
                                        QString::fromUtf8(domain)};
        const bool added = event == AVAHI_BROWSER_NEW;
        d->toMain([service, added](AvahiDiscovery& discovery) {
            if (added)
                discovery.found(service);
            else
                discovery.removed(service);
        });
    }

    static void resolvedCallback(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                                 AvahiResolverEvent event, const char* name, const char* type,
                                 const char* domain, const char*, const AvahiAddress* address,
                                 uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                                 void* data);
};

void AvahiDiscovery::Private::resolvedCallback(AvahiServiceResolver* resolver, AvahiIfIndex,
                                               AvahiProtocol, AvahiResolverEvent event,
                                               const char* name, const char* type,
                                               const char* domain, const char*,
                                               const AvahiAddress* address, uint16_t port,
                                               AvahiStringList*, AvahiLookupResultFlags, void* data)
{
    auto* d = static_cast<Private*>(data);
    int number = 0;
    // The resolver is found by its pointer; if the time-out has already freed and erased it,
    // number stays 0.
    for (auto it = d->resolvers.begin(); it != d->resolvers.end(); ++it)
        if (it->second == resolver) {
            number = it->first;
            d->resolvers.erase(it);
            break;
        }
    // Freed whether or not it was found, so nothing refers to it after this callback.
    avahiClient().avahi_service_resolver_free(resolver);
    if (number == 0)
        return; // timed out already
    const DiscoveredService service{QString::fromUtf8(name), QString::fromUtf8(type),
                                    QString::fromUtf8(domain)};
    QString text;
    // A failure event or a missing address leaves text empty, which is reported as not resolved.
    if (event == AVAHI_RESOLVER_FOUND && address) {
        char buffer[AVAHI_ADDRESS_STR_MAX];
        avahiClient().avahi_address_snprint(buffer, sizeof buffer, address);
        // An empty result from firstIPv4Address also ends in notResolved().
        text = DeviceDiscovery::firstIPv4Address({QString::fromLatin1(buffer)});
    }
    d->toMain([service, text, port](AvahiDiscovery& discovery) {
        if (text.isEmpty())
            discovery.notResolved(service);
        else
            discovery.resolved(service, text, port);
    });
}

AvahiDiscovery::AvahiDiscovery() : d_(std::make_unique<Private>())
{
    // Private holds only a weak copy of alive_, so it never keeps the token alive itself.
    d_->owner = this;
    d_->alive = alive_;
}

AvahiDiscovery::~AvahiDiscovery()
{
    // Reset before stop(), so jobs and time-outs already queued see the token expired and never
    // call into an object being destroyed.
    alive_.reset();
    stop();
}

bool AvahiDiscovery::browse(const QString& type)
{
    // A second browse first tears down the previous one and forgets the seen_ counts.
    stop();
    // Any error recorded by avahiClient() ends the browse before a library call is made.
    if (!avahiClient().error.isEmpty()) {
        qWarning("AvahiDiscovery: %s", qUtf8Printable(avahiClient().error));
        return false;
    }
    d_->poll = avahiClient().avahi_threaded_poll_new();
    if (!d_->poll)
        return false;
    int error = 0;
    d_->client = avahiClient().avahi_client_new(avahiClient().avahi_threaded_poll_get(d_->poll),
                                                AvahiClientFlags(0), nullptr, nullptr, &error);
    // With no daemon the client is null; stop() then frees the poll created just before.
    if (!d_->client) {
        qCInfo(lcServices, "AvahiDiscovery: no Avahi daemon: %s",
               avahiClient().avahi_strerror(error));
        stop();
        return false;
    }
    d_->browser = avahiClient().avahi_service_browser_new(
        d_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, avahiType(type).constData(), nullptr,
        AvahiLookupFlags(0), &Private::browsed, d_.get());
    // The poll thread starts last, once the browser holds its callback, so no event can arrive
    // while the setup is half done.
    if (!d_->browser || avahiClient().avahi_threaded_poll_start(d_->poll) < 0) {
        stop();
        return false;
    }
    return true;
}

void AvahiDiscovery::resolve(const DiscoveredService& service, int timeoutMs)
{
    // Without a client (no browse yet, or a failed one) the request fails at once, before
    // resolve() returns.
    if (!d_->client) {
        notResolved(service);
        return;
    }
    // The lock is held while the resolver is created and stored, so its callback on the poll
    // thread cannot look for it before the map holds it.
    avahiClient().avahi_threaded_poll_lock(d_->poll);
    // Only an IPv4 address is of use: the run connects to IPv4 addresses.
    AvahiServiceResolver* resolver = avahiClient().avahi_service_resolver_new(
        d_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, service.name.toUtf8().constData(),
        service.type.toUtf8().constData(), service.domain.toUtf8().constData(), AVAHI_PROTO_INET,
        AvahiLookupFlags(0), &Private::resolvedCallback, d_.get());
    // Example: the first two resolvers get 1 and 2; a failed creation takes no number.
    const int number = resolver ? d_->nextResolver++ : 0;
    if (resolver)
        d_->resolvers[number] = resolver;
    avahiClient().avahi_threaded_poll_unlock(d_->poll);
    if (!resolver) {
        notResolved(service);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(timeoutMs, [this, alive, number, service] {
        // The time-out runs on the main thread; it does nothing for a destroyed object or after a
        // stop that cleared the poll.
        if (alive.expired() || !d_->poll)
            return;
        avahiClient().avahi_threaded_poll_lock(d_->poll);
        const auto it = d_->resolvers.find(number);
        const bool pending = it != d_->resolvers.end();
        // Still in the map means no callback came: the resolver is freed here and reported as not
        // resolved; otherwise the callback has already reported.
        if (pending) {
            avahiClient().avahi_service_resolver_free(it->second);
            d_->resolvers.erase(it);
        }
        avahiClient().avahi_threaded_poll_unlock(d_->poll);
        if (pending)
            notResolved(service);
    });
}

void AvahiDiscovery::stop()
{
    // The poll thread stops first, so no callback runs while the objects below are freed.
    if (d_->poll)
        avahiClient().avahi_threaded_poll_stop(d_->poll);
    for (auto& [number, resolver] : d_->resolvers)
        avahiClient().avahi_service_resolver_free(resolver);
    d_->resolvers.clear();
    if (d_->browser)
        avahiClient().avahi_service_browser_free(d_->browser);
    if (d_->client)
        avahiClient().avahi_client_free(d_->client);
    if (d_->poll)
        avahiClient().avahi_threaded_poll_free(d_->poll);
    d_->browser = nullptr;
    d_->client = nullptr;
    d_->poll = nullptr;
    // Clearing seen_ means services still present are announced again by the next browse.
    seen_.clear();
}

void AvahiDiscovery::found(const DiscoveredService& service)
{
    // Example: a service seen on two interface and protocol pairs counts 2 and is announced once;
    // removed() tells the delegate only when the count falls back to 0.
    if (seen_[service.name]++ == 0 && delegate_)
        delegate_->serviceFound(service);
}

void AvahiDiscovery::removed(const DiscoveredService& service)
{
    auto it = seen_.find(service.name);
    // A removal for a name not counted, such as one from before stop() cleared seen_, is ignored.
    if (it == seen_.end())
        return;
    if (--it.value() > 0)
        return;
    seen_.erase(it);
    if (delegate_)
        delegate_->serviceRemoved(service);
}

void AvahiDiscovery::resolved(const DiscoveredService& service, const QString& address, int port)
{
    if (delegate_)
        delegate_->serviceResolved(service, address, port);
}

void AvahiDiscovery::notResolved(const DiscoveredService& service)
{
    if (delegate_)
        delegate_->serviceNotResolved(service);
}
