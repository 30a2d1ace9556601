#include "FormTextField.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct PasteCase {
    const char* what;
    std::function<QMimeData*()> clipboard;
    QString expected; // after Ctrl+V at the end of "Oslo"
};

QMimeData* withHtml()
{
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>Nord</b><table><tr><td>x</td></tr></table>"));
    return data;
}

QMimeData* withPicture()
{
    auto* data = new QMimeData;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    data->setImageData(picture);
    return data;
}

QMimeData* withText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

const QString kHuge = QString(300'000, QLatin1Char('x'));

} // namespace

// Every clipboard a person can leave behind, pasted into a form field with the key and with
// the editor's own command: plain text goes in, anything else leaves the field as it was.
TEST(FormTextFieldPaste, takesEveryKindOfClipboard)
{
    const PasteCase cases[] = {
        {"empty", [] { return new QMimeData; }, QStringLiteral("Oslo")},
        {"rich text only", withHtml, QStringLiteral("Oslo")},
        {"rich text with its plain form",
         [] {
             QMimeData* data = withHtml();
             data->setText(QStringLiteral(" Nord"));
             return data;
         },
         QStringLiteral("Oslo Nord")},
        {"picture", withPicture, QStringLiteral("Oslo")},
        {"huge text", [] { return withText(kHuge); }, QStringLiteral("Oslo") + kHuge},
    };
    for (const PasteCase& c : cases) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? ", Ctrl+V" : ", paste()"));
            FormTextField field;
            field.setText(QStringLiteral("Oslo"));
            field.moveCursor(QTextCursor::End);
            QSignalSpy edited(&field, &FormTextField::textEdited);
            QGuiApplication::clipboard()->setMimeData(c.clipboard());
            if (byKey)
                QTest::keySequence(&field, QKeySequence::Paste);
            else
                field.paste();
            EXPECT_EQ(field.text(), c.expected);
            EXPECT_EQ(edited.count(), c.expected == QStringLiteral("Oslo") ? 0 : 1);
        }
    }
    QGuiApplication::clipboard()->clear();
}

// A field with a typing check refuses a paste the check refuses, as it refuses typing.
TEST(FormTextFieldPaste, typingCheckRefusesAPastedText)
{
    FormTextField field;
    field.setTypingCheck([](const QString& proposed, const QString&) {
        return !proposed.contains(QLatin1Char('x'));
    });
    field.setText(QStringLiteral("12"));
    field.moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setMimeData(withText(QStringLiteral("3x")));
    field.paste();
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    QGuiApplication::clipboard()->setMimeData(withText(QStringLiteral("34")));
    field.paste();
    EXPECT_EQ(field.text(), QStringLiteral("1234"));
    QGuiApplication::clipboard()->clear();
}
