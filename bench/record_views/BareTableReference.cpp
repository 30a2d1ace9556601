// The yardstick of moving about a large database: a bare main window with a QTableView over a
// trivial model of N rows and 20 columns of texts, numbers and dates, a list of groups beside it
// (a group is every 3rd row from an offset, up to N / 10 rows, as cardexo-make-bundle's groups)
// and a count below. It answers the end-to-end probe (CARDEXO_TEST_PROBE) under the same names
// as the program's window, so that the same harness drives both with the same keys and clicks.
// Usage: bare_table_reference [N]   (default 1,000,000)
#include "TestProbe.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>

namespace {

constexpr int kColumns = 20;
constexpr int kGroups = 3;

class BareModel : public QAbstractTableModel {
public:
    explicit BareModel(int records) : records_(records) { showGroup(0); }

    // 0: every record; g > 0: every 3rd from g - 1, up to a tenth of them.
    void showGroup(int group)
    {
        beginResetModel();
        group_ = group;
        rows_ = group == 0 ? records_
                           : std::min(std::max(1, records_ / 10), (records_ - group + 3) / 3);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : kColumns;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const int record = group_ == 0 ? index.row() : index.row() * 3 + group_ - 1;
        static const std::array<const char*, 7> cities{"Basel", "Lyon", "Porto", "Graz",
                                                       "Turku", "Gent", "Bergen"};
        const unsigned mix = unsigned(record) * 2654435761u;
        switch (index.column() % 5) {
        case 0:
            return QStringLiteral("Item %1").arg(record + 1);
        case 1:
            return QString::fromLatin1(cities.at(mix % cities.size()));
        case 2:
            return QString::number(double(mix % 100000) / 100.0, 'f', 2);
        case 3:
            return QLocale().toString(QDate(2020, 1, 1).addDays(mix % 3000), QLocale::ShortFormat);
        default:
            return QStringLiteral("quiet river %1").arg(mix % 1000);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("Field %1").arg(section + 1);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    int records_;
    int group_ = 0;
    int rows_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    TestProbe::startIfAsked();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    auto* content = new QWidget(&window);
    auto* row = new QHBoxLayout(content);
    auto* groups = new QListWidget(content);
    groups->setObjectName(QStringLiteral("groupsBar"));
    groups->addItem(QStringLiteral("All"));
    for (int g = 1; g <= kGroups; ++g)
        groups->addItem(QStringLiteral("Group %1").arg(g));
    groups->setFixedWidth(160);
    row->addWidget(groups);
    auto* column = new QVBoxLayout;
    auto* table = new QTableView(content);
    table->setObjectName(QStringLiteral("recordTable"));
    auto* model = new BareModel(records);
    table->setModel(model);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    column->addWidget(table);
    auto* count = new QLabel(content);
    count->setObjectName(QStringLiteral("recordCount"));
    column->addWidget(count);
    row->addLayout(column);
    const auto counted = [count, model] {
        count->setText(QStringLiteral("%1 Records").arg(model->rowCount()));
    };
    counted();
    QObject::connect(groups, &QListWidget::currentRowChanged, model, [=](int group) {
        model->showGroup(std::max(0, group));
        table->setCurrentIndex(model->index(0, 0));
        counted();
    });
    window.setCentralWidget(content);
    window.resize(1200, 800);
    window.show();
    table->setFocus();
    table->setCurrentIndex(model->index(0, 0));
    return app.exec();
}
