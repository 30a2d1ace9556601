/*
 * Checks that TemplateDescription::parse turns the plain-text template format into settings, card
 * colours and rows of fields. It also checks that malformed input is refused with an error string,
 * and that TemplateBuilder turns each field description into its stored structure value. parse
 * returns something that tests false on failure and can be dereferenced on success, and
 * field(label) looks a field up by its label. structureValue takes a map from field label to
 * number, which it uses to resolve the names in a formula.
 */
#include "TemplateDescription.h"
#include "TemplateBuilder.h"

#include "CalculationToken.h"
#include "FieldType.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Covers every field type once. A row with " | " holds two fields, words after the type set
// options, and an absent option keeps its default, as Seen and Hint show. The opening # line sets
// nothing but still counts as a line of the text.
const char* kExample = R"(# An example
name = Example
icon = iconBooks
sort = Date descending

[card]
background = 10 20 30
labels = 40 50 60
edges = no
created and modified = yes

[fields]
Title: main
Date: date | Time: time without now button
Kind: choose Red, Green, Blue
Price: number | Quantity: number
Total: calculation Price * Quantity + Price
Done: checkbox "Finished"
Seen: checkbox
Code: password ask
Hint: password
Notes: large text height 150
Photo: image not optimised
Stamp: date and time
Web: link | Mail: e-mail
Call: phone
Part: separator
Text: text
)";

} // namespace

TEST(TemplateDescription, readsSettingsCardAndEveryFieldKind)
{
    QString error;
    const auto d = TemplateDescription::parse(QString::fromUtf8(kExample), &error);
    ASSERT_TRUE(d) << error.toStdString();
    EXPECT_EQ(d->name, "Example");
    EXPECT_EQ(d->icon, "iconBooks");
    // The sort setting "Date descending" splits into the field name and the direction.
    EXPECT_EQ(d->sortField, "Date");
    EXPECT_TRUE(d->sortDescending);
    EXPECT_EQ(d->card.background, QColor(10, 20, 30));
    EXPECT_EQ(d->card.labels, QColor(40, 50, 60));
    // No values colour is given, so the optional stays empty instead of taking a default.
    EXPECT_FALSE(d->card.values.has_value());
    EXPECT_FALSE(d->card.fieldEdges);
    EXPECT_TRUE(d->card.createdModifiedRow);

    // Each line under [fields] makes one row, so 16 lines give 16 rows; Date|Time at index 1 and
    // Web|Mail at index 12 hold two fields each.
    ASSERT_EQ(d->rows.size(), 16);
    EXPECT_EQ(d->rows[1].size(), 2);
    EXPECT_EQ(d->rows[12].size(), 2);

    const auto f = [&](const char* label) { return d->field(QString::fromUtf8(label)); };
    EXPECT_EQ(f("Title")->type, FieldType::Main);
    // A date field keeps its now button unless the text says "without now button", as Time does.
    EXPECT_TRUE(f("Date")->nowButton);
    EXPECT_EQ(f("Time")->type, FieldType::Time);
    EXPECT_FALSE(f("Time")->nowButton);
    EXPECT_EQ(f("Kind")->items, QStringList({"Red", "Green", "Blue"}));
    // The formula is kept as tokens in source order, names and operator signs alike, so Price
    // appears twice.
    EXPECT_EQ(f("Total")->formula, QStringList({"Price", "*", "Quantity", "+", "Price"}));
    EXPECT_EQ(f("Done")->caption, "Finished");
    EXPECT_EQ(f("Seen")->caption, "Yes");
    EXPECT_TRUE(f("Code")->askAccessCode);
    EXPECT_FALSE(f("Hint")->askAccessCode);
    EXPECT_EQ(f("Notes")->height, 150);
    EXPECT_FALSE(f("Photo")->optimiseImage);
    EXPECT_EQ(f("Stamp")->type, FieldType::DateTime);
    EXPECT_EQ(f("Web")->type, FieldType::Link);
    EXPECT_EQ(f("Mail")->type, FieldType::Email);
    EXPECT_EQ(f("Call")->type, FieldType::Phone);
    EXPECT_EQ(f("Part")->type, FieldType::Separator);
    EXPECT_EQ(f("Text")->type, FieldType::SmallText);
    EXPECT_EQ(f("Text")->line, 28);
}

TEST(TemplateDescription, refusesWhatTheStoreWouldRefuseOrMisread)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Each text must be refused with a message containing its fragment. A calculation may name
    // only number fields declared above it, so A declared as text, or A and B declared after T,
    // both fail. A one-name formula is refused, and "1 2 300" draws the same message as only two
    // numbers.
    const Case cases[] = {
        {"[fields]\nName: main\n", "no name"},
        {"name = X\n[fields]\nName: text\n", "first field must be the main field"},
        {"name = X\n[fields]\nName: main\nOther: main\n", "only the first field"},
        {"name = X\n[fields]\nName: main\nA: text\nA: number\n", "\"A\" is used twice"},
        {"name = X\n[fields]\nName: main\nA: text\nT: calculation A + A\n",
         "\"A\" is no number field above"},
        {"name = X\n[fields]\nName: main\nT: calculation A + B\nA: number\nB: number\n",
         "\"A\" is no number field above"},
        {"name = X\n[fields]\nName: main\nT: calculation A\n", "a formula is"},
        {"name = X\n[fields]\nName: main\nA: text | B: text | C: text\n", "at most two"},
        {"name = X\n[fields]\nName: main | B: text\n", "main field stands alone"},
        {"name = X\n[fields]\nName: main\nA: colour\n", "unknown field type \"colour\""},
        {"name = X\n[fields]\nName: main\nA: choose Red, , Blue\n", "a choice is empty"},
        {"name = X\n[card]\nbackground = 1 2\n[fields]\nName: main\n", "three numbers"},
        {"name = X\n[card]\nlabels = 1 2 300\n[fields]\nName: main\n", "three numbers"},
        {"name = X\n[card]\nedges = maybe\n[fields]\nName: main\n", "yes or no"},
        {"name = X\n[card]\nshine = yes\n[fields]\nName: main\n", "unknown card setting"},
        {"name = X\nsort = Nothing ascending\n[fields]\nName: main\n", "sort names no field"},
        {"name = X\nsort = Name upwards\n[fields]\nName: main\n", "sort is"},
        {"name = X\ncolour = red\n[fields]\nName: main\n", "unknown setting"},
        {"name = X\n[fields]\nName main\n", "a field is"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(TemplateDescription::parse(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error)))
            << c.text << " gave: " << error.toStdString();
        // Every refusal also starts with "line ".
        EXPECT_TRUE(error.startsWith("line ")) << error.toStdString();
    }
}

TEST(TemplateBuilder, structureValuesAreTheStoredFormOfEachType)
{
    const auto field = [](FieldType type) {
        FieldDescription f;
        f.type = type;
        return f;
    };
    FieldDescription date = field(FieldType::Date);
    // Each type has its own stored form: a date keeps its now-button flag in a one-item list, and
    // a large text keeps its height as qint64 only once one is set. Choices keep their items, a
    // checkbox and a password keep a one-key map, and a phone keeps an empty list.
    EXPECT_EQ(TemplateBuilder::structureValue(date, {}), QVariant(QVariantList{true}));
    date.nowButton = false;
    EXPECT_EQ(TemplateBuilder::structureValue(date, {}), QVariant(QVariantList{false}));

    FieldDescription large = field(FieldType::LargeText);
    EXPECT_EQ(TemplateBuilder::structureValue(large, {}), QVariant(QVariantList{}));
    large.height = 120;
    EXPECT_EQ(TemplateBuilder::structureValue(large, {}), QVariant(QVariantList{qint64(120)}));

    FieldDescription choose = field(FieldType::Choose);
    choose.items = QStringList{"A", "B"};
    EXPECT_EQ(TemplateBuilder::structureValue(choose, {}), QVariant(QVariantList{"A", "B"}));

    FieldDescription box = field(FieldType::Checkbox);
    box.caption = "Paid";
    EXPECT_EQ(TemplateBuilder::structureValue(box, {}),
              QVariant(QVariantMap{{"Caption", QString("Paid")}}));

    FieldDescription password = field(FieldType::Password);
    password.askAccessCode = true;
    EXPECT_EQ(TemplateBuilder::structureValue(password, {}), QVariant(QVariantMap{{"Ask", true}}));

    FieldDescription total = field(FieldType::Calculation);
    total.formula = QStringList{"Price", "-", "Discount"};
    // Formula names are resolved through the map passed in, so Price becomes field 4 and Discount
    // field 7, and decoding gives back field(4), '-', field(7).
    const QVariant formula =
        TemplateBuilder::structureValue(total, {{"Price", 4}, {"Discount", 7}});
    EXPECT_EQ(CalculationToken::listFromStructure(formula),
              Formula({CalculationToken::field(4), CalculationToken::oper('-'),
                       CalculationToken::field(7)}));

    EXPECT_EQ(TemplateBuilder::structureValue(field(FieldType::Phone), {}),
              QVariant(QVariantList{}));
}

TEST(TemplateBuilder, aFailedBuildLeavesNoFile)
{
    QString error;
    auto d =
        TemplateDescription::parse("name = X\nicon = iconNothing\n[fields]\nName: main\n", &error);
    ASSERT_TRUE(d) << error.toStdString();
    QTemporaryDir dir;
    const QString destination = dir.filePath("X.cardexoTemplate");
    // The description parses, but the build fails on the icon it names, and the error mentions
    // that icon.
    EXPECT_FALSE(TemplateBuilder::build(*d, destination, &error));
    EXPECT_TRUE(error.contains("iconNothing"));
    EXPECT_FALSE(QFileInfo::exists(destination));
    // Beyond the destination, no partial or temporary file is left in the directory.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
