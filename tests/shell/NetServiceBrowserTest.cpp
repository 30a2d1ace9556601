/*
 * Checks a wrapper that holds another service browser and delays its search until a window has
 * painted for the first time. A logging browser records each call it receives as a line of text,
 * and a helper shows a window and waits for its paint so the delayed work can run. The tests cover
 * the normal delay, a stop before the paint dropping the search, a wrapper destroyed before the
 * paint, and the search starting after a bounded wait when nothing paints.
 */
#include "NetServiceBrowser.h"
#include "TestSupport.h"

#include "AfterFirstPaint.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LoggingBrowser : public NetServiceBrowser {
public:
    explicit LoggingBrowser(QStringList* log) : log_(log) {}
    void searchForServicesOfType(const QString& type, const QString& domain) override
    {
        // An empty domain leaves a trailing colon, which is the form the expected log lines use.
        log_->append(QStringLiteral("browse:%1:%2").arg(type, domain));
    }
    void stop() override { log_->append(QStringLiteral("stop")); }

private:
    QStringList* log_;
};

// Shows a window and waits until it has painted and the work waiting for that paint has run.
void paintAWindow()
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
    // The extra 50 ms gives the work queued for after the paint a chance to run before the caller
    // reads the log.
    QTest::qWait(50);
}

} // namespace

TEST(BrowserAfterFirstPaint, searchesOnceAWindowHasPainted)
{
    QStringList log;
    BrowserAfterFirstPaint browser(std::make_unique<LoggingBrowser>(&log));
    browser.searchForServicesOfType(QStringLiteral("_cdx._tcp."), QString());
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.isEmpty());

    paintAWindow();
    EXPECT_EQ(log, QStringList{QStringLiteral("browse:_cdx._tcp.:")});
}

TEST(BrowserAfterFirstPaint, aStopBeforeThePaintDropsTheSearch)
{
    QStringList log;
    BrowserAfterFirstPaint browser(std::make_unique<LoggingBrowser>(&log));
    browser.searchForServicesOfType(QStringLiteral("_cdx._tcp."), QString());
    // Only the stop reaches the inner browser; the search still waiting for the paint is never
    // forwarded.
    browser.stop();
    paintAWindow();
    EXPECT_EQ(log, QStringList{QStringLiteral("stop")});
}

TEST(BrowserAfterFirstPaint, aBrowserGoneBeforeThePaintIsNotCalled)
{
    QStringList log;
    auto browser = std::make_unique<BrowserAfterFirstPaint>(std::make_unique<LoggingBrowser>(&log));
    browser->searchForServicesOfType(QStringLiteral("_cdx._tcp."), QString());
    browser.reset();
    paintAWindow();
    EXPECT_TRUE(log.isEmpty());
}

TEST(BrowserAfterFirstPaint, searchesOnceWithoutAPaintWhenNoWindowEverPaints)
{
    // A window the window manager never maps never paints: the search starts all the same.
    QStringList log;
    BrowserAfterFirstPaint browser(std::make_unique<LoggingBrowser>(&log));
    browser.searchForServicesOfType(QStringLiteral("_cdx._tcp."), QString());
    // Waits up to four times the longest wait so the fallback has room to fire; the paint
    // afterwards must not start a second search, so the log keeps one entry.
    ASSERT_TRUE(testsupport::waitUntil([&log] { return !log.isEmpty(); },
                                       4 * AfterFirstPaint::kLongestWaitMs));
    paintAWindow();
    EXPECT_EQ(log, QStringList{QStringLiteral("browse:_cdx._tcp.:")});
}
