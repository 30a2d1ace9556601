// Pictures of the Use section at each step of a first session. Usage: use_screens TEMPLATE OUTDIR
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "FieldType.h"
#include "SectionHost.h"
#include "UseCardForm.h"
#include "UseSectionController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

// Host with a toolbar row: sorting, views and customize buttons, then a stretch that pushes a
// search field capped at 240 pixels to the right. The section's view goes below this row. The
// sorting button gets no text here.
class ScreenHost : public SectionHost {
public:
    ScreenHost()
    {
        window.resize(1100, 720);
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new QHBoxLayout;
        // Iterates over the addresses of the three member pointers, so each button is created and
        // added to the bar in one pass, in the order sorting, views, customize.
        for (QToolButton** button : {&sorting, &views, &customize}) {
            *button = new QToolButton(&window);
            bar->addWidget(*button);
        }
        views->setText(QStringLiteral("View"));
        customize->setText(QStringLiteral("Customize"));
        bar->addStretch();
        search = new QLineEdit(&window);
        search->setPlaceholderText(QStringLiteral("Search"));
        search->setMaximumWidth(240);
        bar->addWidget(search);
        layout->addLayout(bar);
    }
    QWidget* hostWindow() const override { return const_cast<QWidget*>(&window); }
    QLineEdit* searchField() const override { return search; }
    QToolButton* sortingButton() const override { return sorting; }
    QToolButton* viewsButton() const override { return views; }
    QToolButton* customizeButton() const override { return customize; }
    bool askAccessCodeWithInfoText(const QString&) override { return true; }

    QWidget window;
    QLineEdit* search = nullptr;
    QToolButton* sorting = nullptr;
    QToolButton* views = nullptr;
    QToolButton* customize = nullptr;
};

// Same declaration order as the benchmark host: host and document exist before the section is
// constructed with them.
struct Session {
    explicit Session(const QString& bundle) : document(bundle), section(host, document)
    {
        document.read();
        host.window.layout()->addWidget(section.view());
        section.loadDocument(&document);
        host.window.show();
        QApplication::processEvents();
    }
    ScreenHost host;
    DatabaseDocument document;
    UseSectionController section;
};

// Returns the first field with exactly this name, or -1 when none matches.
qint64 fieldId(const DBManager& store, const QString& name)
{
    for (const FieldDefinition& field : store.structure().dbStructure())
        if (field.name == name)
            return field.id;
    return -1;
}

// Handling pending events first lets layout and paint settle before grab renders the whole host
// window, toolbar included. The printed path lists each picture as it is produced.
void shoot(Session& session, const QString& path)
{
    QApplication::processEvents();
    session.host.window.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

// Types into the shown record as a user would, one field after another.
void fill(Session& session, const QList<QPair<QString, QString>>& values)
{
    // Each pair is looked up by field name in the card form currently shown. A name with no
    // matching field, or with no editor, is skipped, and every other field is saved on its own
    // before the next one.
    UseCardForm& form = session.section.cardForm();
    for (const auto& [name, value] : values) {
        FieldEditor* editor = form.form().editorForField(fieldId(session.document.store(), name));
        if (!editor)
            continue;
        // This must come before setObject, so the undo entry holds the editor's old value.
        form.addToUndoArray(*editor, editor->object());
        editor->setObject(value);
        form.save();
    }
}

// Flat 480×480 picture made of an ellipse and a rounded rectangle. The rectangle reaches 300 + 240
// = 540, past the bottom edge of 480, so it shows clipped.
QImage portrait()
{
    QImage image(480, 480, QImage::Format_RGB32);
    image.fill(QColor(70, 110, 160));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(240, 205, 170));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(160, 90, 160, 190));
    painter.drawRoundedRect(QRectF(100, 300, 280, 240), 120, 120);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: use_screens TEMPLATE OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // The bundle is rebuilt on every run: the old one is removed, the images folder made, and the
    // template copied in as database.db. The pictures therefore always start from the template's
    // contents.
    const QString bundle = out + QStringLiteral("/Contacts.cardexo");
    QDir(bundle).removeRecursively();
    QDir().mkpath(bundle + QStringLiteral("/images"));
    QFile::copy(QString::fromLocal8Bit(argv[1]), bundle + QStringLiteral("/database.db"));

    {
        Session session(bundle);
        shoot(session, out + QStringLiteral("/01-new-database.png"));
        const QList<QList<QPair<QString, QString>>> people{{{"Name", "Ada Lovelace"},
                                                            {"Company", "Analytical Engines"},
                                                            {"Job Title", "Programmer"},
                                                            {"Phone", "+44 20 7946 0018"},
                                                            {"E-mail", "ada@example.org"},
                                                            {"City", "London"},
                                                            {"Country", "United Kingdom"}},
                                                           {{"Name", "Grace Hopper"},
                                                            {"Company", "US Navy"},
                                                            {"Job Title", "Rear Admiral"},
                                                            {"City", "Arlington"},
                                                            {"Country", "USA"}},
                                                           {{"Name", "Alan Turing"},
                                                            {"Company", "Bletchley Park"},
                                                            {"Job Title", "Cryptanalyst"},
                                                            {"City", "Manchester"},
                                                            {"Country", "United Kingdom"}}};
        // addRecord comes first, so fill writes into whichever record the card form shows after
        // the record is added.
        for (const auto& person : people) {
            session.section.addRecord();
            fill(session, person);
        }
        // Ada's picture, as the picture editor would store a dropped file.
        const DBManager& store = session.document.store();
        // The record is found by its Name value rather than by its position in dbData. Its picture
        // is then stored through the document.
        for (const RecordPtr& record : store.records().dbData())
            if (record->value(fieldId(store, "Name")).toString() == QLatin1String("Ada Lovelace")) {
                const FieldDefinition* photo =
                    store.structure().fieldDictionaryForID(fieldId(store, "Photo"));
                if (!session.document.modifyRecordFields(
                        {photo->id}, {FieldValue(*photo, FieldValue::pictureValue(portrait()))},
                        record->recId)) {
                    std::fprintf(stderr, "cannot store the picture\n");
                    return 1;
                }
            }
        // Selects row 0, so a record is selected when picture 02 is taken.
        session.section.selectRows({0});
        shoot(session, out + QStringLiteral("/02-three-records.png"));
        session.section.showDBAsTable();
        shoot(session, out + QStringLiteral("/03-table.png"));
        session.section.showDBAsCard();
        session.host.search->setText(QStringLiteral("united"));
        session.section.startSearch();
        shoot(session, out + QStringLiteral("/04-search-united.png"));
        session.host.search->clear();
        // The sort field is set first, then its order reversed; picture 05 is taken after both.
        session.section.setSortField(fieldId(store, "Company"));
        session.section.reverseSortOrder();
        shoot(session, out + QStringLiteral("/05-sorted-by-company-descending.png"));
        // The setters short-circuit: after one fails, the later ones are not tried and the run
        // stops with 1.
        if (!session.document.setLabelFont(FontValue{QStringLiteral("DejaVu Serif"), 15}) ||
            !session.document.setBackgroundMode(1) ||
            !session.document.setBackgroundColor(QColor(255, 244, 214))) {
            std::fprintf(stderr, "cannot store the look\n");
            return 1;
        }
        shoot(session, out + QStringLiteral("/06-label-font-and-background.png"));
    }
    // The inner scope has already destroyed the first session, so this second session opens the
    // same bundle again and picture 07 shows what the reopened document reads back.
    Session again(bundle);
    shoot(again, out + QStringLiteral("/07-reopened.png"));
    return 0;
}
