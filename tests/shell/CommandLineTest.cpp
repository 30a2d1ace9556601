/*
 * Runs CommandLine::immediateAnswer over a table of argument lists. No value means the program
 * starts normally. Help, version and unknown options give text and an exit status, and for errors
 * also a flag to write to standard error. The first argument is the program path, given in several
 * forms.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Which of the four outcomes a case expects.
enum class Expect { Start, Help, Version, Unknown };

struct CommandLineCase {
    const char* name;
    QStringList arguments;
    Expect expect;
};

// Prints a case as its joined arguments in test output.
void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << c.arguments.join(' ').toStdString();
}

class CommandLineAnswers : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineAnswers, helpAndVersionAnswerAtOnceAndAnythingElseStartsTheProgram)
{
    const std::optional<CommandLine::Answer> answer =
        CommandLine::immediateAnswer(GetParam().arguments);
    switch (GetParam().expect) {
    case Expect::Start:
        EXPECT_FALSE(answer.has_value());
        break;
    case Expect::Help:
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->exitStatus, 0);
        EXPECT_TRUE(answer->text.startsWith(QLatin1String("Usage: cardexo [OPTION]... [FILE]...")))
            << answer->text.toStdString();
        EXPECT_TRUE(answer->text.contains(QLatin1String("--version")));
        break;
    case Expect::Version:
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->exitStatus, 0);
        // CARDEXO_VERSION is a string literal macro joined to the text at compile time, so the
        // answer is the name, that version and a newline.
        EXPECT_EQ(answer->text, QStringLiteral("Cardexo " CARDEXO_VERSION "\n"));
        break;
    case Expect::Unknown:
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->exitStatus, 2);
        EXPECT_TRUE(answer->toStandardError);
        // The error quotes the offending argument, which in every Unknown case here is the last
        // one.
        EXPECT_TRUE(answer->text.contains(QStringLiteral("'%1'").arg(GetParam().arguments.last())))
            << answer->text.toStdString();
        EXPECT_TRUE(answer->text.contains(QLatin1String("Try 'cardexo --help'")))
            << answer->text.toStdString();
        break;
    }
}

// A Qt option such as -platform takes the next argument as its value even when it looks like an
// option. "-style=Fusion" is accepted while "-platform=xcb" is refused, a lone dash is a file, and
// --help counts after a file but not after "--". The lambda uses each case's name as its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineAnswers,
    ::testing::Values(
        CommandLineCase{"nothing", {"cardexo"}, Expect::Start},
        CommandLineCase{"aFile", {"cardexo", "/home/me/Books.cardexoTemplate"}, Expect::Start},
        CommandLineCase{"qtOption", {"cardexo", "-platform", "offscreen"}, Expect::Start},
        CommandLineCase{"qtOptionsOfBothForms",
                        {"cardexo", "--platform", "xcb", "-style=Fusion", "-reverse", "-display",
                         ":1", "-qwindowgeometry", "800x600", "a.csv"},
                        Expect::Start},
        // A Qt option's value is never taken for an option of ours.
        CommandLineCase{
            "qtOptionValueLikeAnOption", {"cardexo", "-qwindowtitle", "-x"}, Expect::Start},
        CommandLineCase{"aLoneDashIsAFile", {"cardexo", "-"}, Expect::Start},
        CommandLineCase{"unknownLong", {"cardexo", "--frobnicate"}, Expect::Unknown},
        CommandLineCase{"unknownShort", {"cardexo", "a.csv", "-x"}, Expect::Unknown},
        CommandLineCase{"helpWithAValue", {"cardexo", "--help=foo"}, Expect::Unknown},
        CommandLineCase{
            "qtOptionWithoutItsEqualsForm", {"cardexo", "-platform=xcb"}, Expect::Unknown},
        CommandLineCase{"help", {"/usr/bin/cardexo", "--help"}, Expect::Help},
        CommandLineCase{"shortHelp", {"cardexo", "-h"}, Expect::Help},
        CommandLineCase{"helpAfterAFile", {"cardexo", "a.csv", "--help"}, Expect::Help},
        CommandLineCase{"version", {"cardexo", "--version"}, Expect::Version},
        CommandLineCase{"shortVersion", {"./cardexo", "-v"}, Expect::Version},
        // After "--" every argument is a file, even one named like an option.
        CommandLineCase{"fileNamedHelp", {"cardexo", "--", "--help"}, Expect::Start}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

} // namespace
