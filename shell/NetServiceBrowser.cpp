/*
 * Defers the wrapped browser's search until the first paint and lets stop cancel a search that is
 * still waiting. The deferred closure holds only weak pointers, so it keeps nothing alive and does
 * nothing once the token has expired.
 */
#include "NetServiceBrowser.h"

#include "AfterFirstPaint.h"

#include <utility>

BrowserAfterFirstPaint::BrowserAfterFirstPaint(std::unique_ptr<NetServiceBrowser> browser)
    : browser_(std::move(browser))
{
}

void BrowserAfterFirstPaint::searchForServicesOfType(const QString& type, const QString& domain)
{
    // Each call makes a fresh token, so an earlier search that is still waiting expires.
    pending_ = std::make_shared<int>(0);
    AfterFirstPaint::run([browser = std::weak_ptr<NetServiceBrowser>(browser_),
                          pending = std::weak_ptr<int>(pending_), type, domain] {
        const std::shared_ptr<NetServiceBrowser> target = browser.lock();
        if (target && !pending.expired())
            target->searchForServicesOfType(type, domain);
    });
}

void BrowserAfterFirstPaint::stop()
{
    pending_.reset();
    browser_->stop();
}
