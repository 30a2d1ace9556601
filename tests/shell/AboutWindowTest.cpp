/*
 * Exercises the About window and the license text windows. The About window is a single instance
 * reached through showAbout and current, and its credits view scrolls one step per timerFired
 * call. Each showLicenseWindow call opens a new TextWindow. creditsHtml fills the version and
 * build markers, and the last test compares the libraries in the credits and acknowledgments texts
 * against one fixed list.
 */
#include "AboutWindow.h"
#include "AppInfo.h"
#include "ShellTestSupport.h"
#include "TextResources.h"
#include "TextWindow.h"

#include "TestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

TEST(AboutWindow, aSecondAboutBringsTheSameWindowAndAfterClosingAFreshOne)
{
    QPointer<AboutWindow> first = AboutWindow::showAbout();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isScrolling());
    // While the first window is open, showAbout returns it instead of making another.
    EXPECT_EQ(AboutWindow::showAbout(), first.data());

    // Scrolls the first window five steps, so the next window is shown to start over rather than
    // inherit the offset.
    for (int i = 0; i < 5; ++i)
        first->timerFired();
    first->close();
    EXPECT_TRUE(shelltest::goneAfterClose(first));
    EXPECT_EQ(AboutWindow::current(), nullptr);

    // After the close, current is null and showAbout builds a new window whose credits begin at
    // offset 0.
    AboutWindow* second = AboutWindow::showAbout();
    EXPECT_EQ(second->creditsTextView()->verticalScrollBar()->value(), 0);
    second->close();
}

TEST(AboutWindow, theCreditsShowTheVersionAndBuild)
{
    AboutWindow* about = AboutWindow::showAbout();
    const QString text = about->creditsTextView()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Version %1 (build %2)")
                                  .arg(AppInfo::shortVersion(), AppInfo::bundleVersion())))
        << text.toStdString();
    about->close();
}

TEST(AboutWindow, markersAreReplacedOnceAndOnlyWhenPresent)
{
    EXPECT_EQ(AboutWindow::creditsHtml(QStringLiteral("<p>Thanks</p>"), QStringLiteral("2.0"),
                                       QStringLiteral("7")),
              QStringLiteral("<p>Thanks</p>"));
    // Only the first <version> is replaced, and the build text is HTML-escaped, so "<7>" becomes
    // "&lt;7&gt;".
    EXPECT_EQ(AboutWindow::creditsHtml(QStringLiteral("<version> <version> b<build>"),
                                       QStringLiteral("2.0"), QStringLiteral("<7>")),
              QStringLiteral("2.0 <version> b&lt;7&gt;"));
}

TEST(AboutWindow, theCreditsScrollAPointAStepAndStartAgainAtTheTop)
{
    AboutWindow* about = AboutWindow::showAbout();
    QScrollBar* bar = about->creditsTextView()->verticalScrollBar();
    about->creditsTextView()->setHtml(QString(QStringLiteral("<p>line</p>")).repeated(400));
    // The scroll range only exists after layout, so this waits until it exceeds 10 and two steps
    // cannot reach the end.
    ASSERT_TRUE(testsupport::waitUntil([bar] { return bar->maximum() > 10; }));
    about->timerFired();
    about->timerFired();
    // Each timer step moves one unit, so two steps from 0 give 2.
    EXPECT_EQ(bar->value(), 2);

    // At the end of the text, and at the limit, the next step goes back to the top.
    bar->setValue(bar->maximum());
    about->timerFired();
    EXPECT_EQ(bar->value(), 0);
    // The limit case is checked only when the text is tall enough for the range to reach
    // kScrollLimit.
    if (bar->maximum() >= AboutWindow::kScrollLimit) {
        bar->setValue(AboutWindow::kScrollLimit - 1);
        about->timerFired();
        EXPECT_EQ(bar->value(), 0);
    }
    about->close();
}

struct TextCase {
    bool acknowledgments;
    const char* title;
    const char* phrase;
};

// Names each parameter case by its window title in test output.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.title;
}

class LicenseWindows : public ::testing::TestWithParam<TextCase> {};

TEST_P(LicenseWindows, eachCommandOpensANewWindowWithItsText)
{
    QPointer<TextWindow> first = TextWindow::showLicenseWindow(GetParam().acknowledgments);
    QPointer<TextWindow> second = TextWindow::showLicenseWindow(GetParam().acknowledgments);
    ASSERT_TRUE(first && second);
    // Two calls give two distinct windows, and closing the second with its button leaves the first
    // open.
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(second->windowTitle(), QString::fromUtf8(GetParam().title));
    EXPECT_TRUE(second->textView()->toPlainText().contains(QString::fromUtf8(GetParam().phrase)));
    EXPECT_TRUE(second->textView()->isReadOnly());

    second->closeButton()->click();
    EXPECT_TRUE(shelltest::goneAfterClose(second));
    EXPECT_TRUE(first && first->isVisible());
    first->close();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LicenseWindows,
    ::testing::Values(TextCase{true, "Acknowledgments", "SQLite is in the public domain"},
                      TextCase{false, "License Agreement", "Cardexo License Agreement"}));

TEST(TextWindow, aMissingTextLeavesTheWindowEmptyButOpen)
{
    // read gives an empty string for a resource path that does not exist, and the window still
    // opens with an empty view.
    EXPECT_TRUE(TextResources::read(QStringLiteral(":/texts/Missing.html")).isEmpty());
    TextWindow window(QStringLiteral("Missing"), QStringLiteral(":/texts/Missing.html"));
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.textView()->toPlainText().isEmpty());
}

// The libraries the program links, as named in the credits and the acknowledgments.
TEST(AboutWindow, theCreditsAndAcknowledgmentsNameExactlyTheLinkedLibraries)
{
    const QStringList linked{"Qt",         "SQLite",     "OpenSSL", "libtiff",
                             "libarchive", "QtKeychain", "Avahi"};
    const QString credits = TextResources::read(TextResources::kCredits);
    const qsizetype start = credits.indexOf(QStringLiteral("<b>Built with</b><br>"));
    ASSERT_GE(start, 0);
    const qsizetype end = credits.indexOf(QStringLiteral("</p>"), start);
    // Takes the paragraph from the "Built with" heading up to its </p>, drops the heading and
    // splits the rest on <br>, so the names must match the list in order.
    const QString builtWith =
        credits.mid(start, end - start).remove(QStringLiteral("<b>Built with</b><br>"));
    EXPECT_EQ(builtWith.split(QStringLiteral("<br>")), linked);

    const QString acknowledgments = TextResources::read(TextResources::kAcknowledgments);
    QStringList named;
    // Collects each <h4> heading's text in order; "at + 4" skips the four characters of "<h4>".
    // LibTIFF is then rewritten to match the list's spelling.
    for (qsizetype at = acknowledgments.indexOf(QStringLiteral("<h4>")); at >= 0;
         at = acknowledgments.indexOf(QStringLiteral("<h4>"), at + 1)) {
        const qsizetype close = acknowledgments.indexOf(QStringLiteral("</h4>"), at);
        named.append(acknowledgments.mid(at + 4, close - at - 4));
    }
    named.replaceInStrings(QStringLiteral("LibTIFF"), QStringLiteral("libtiff"));
    EXPECT_EQ(named, linked);
}
