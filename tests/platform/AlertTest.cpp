#include "Alert.h"

#include "TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(Alert, hookAnswersInOrderAndRecordsWhatWasShown)
{
    Alert::TestHook::reset();
    Alert::TestHook::pushAnswer(1);
    Alert::TestHook::pushAnswer(0, "New name");

    AlertRequest confirm{"Delete database?", "This cannot be undone.", {"Delete", "Cancel"}};
    EXPECT_EQ(Alert::run(confirm).button, 1);

    AlertRequest ask{"Rename", "", {"OK", "Cancel"}};
    ask.hasTextField = true;
    ask.textFieldValue = "Old";
    const AlertResult named = Alert::run(ask);
    EXPECT_EQ(named.button, 0);
    EXPECT_EQ(named.text, "New name");

    const auto shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].messageText, "Delete database?");
    EXPECT_EQ(shown[0].buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_TRUE(shown[1].hasTextField);
    EXPECT_EQ(Alert::TestHook::unscriptedCount(), 0);
}

TEST(Alert, unscriptedAlertTakesTheDefaultButtonAndIsCounted)
{
    Alert::TestHook::reset();
    Alert::error("DB cannot be duplicated.");
    const auto shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].messageText, "Error");
    EXPECT_EQ(shown[0].informativeText, "DB cannot be duplicated.");
    EXPECT_EQ(shown[0].buttons, QStringList{"OK"});
    EXPECT_EQ(Alert::TestHook::unscriptedCount(), 1);
}

TEST(Alert, sheetCompletionRunsLaterNotInsideOpen)
{
    Alert::TestHook::reset();
    Alert::TestHook::pushAnswer(1);
    QWidget window;
    int answered = -2;
    Alert::openSheet(&window, {"Proceed?", "", {"Proceed", "Cancel"}},
                     [&](const AlertResult& r) { answered = r.button; });
    EXPECT_EQ(answered, -2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered != -2; }));
    EXPECT_EQ(answered, 1);
}
