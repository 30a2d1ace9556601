#pragma once

#include "PasswordPrompt.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>

class QMenu;
class QPoint;
class QRect;
class RecordListDelegate;
class RecordTableModel;
class TableViewClickManager;

// What the record table's cell buttons and menus do: Now and Clear of a date, the link, phone
// and mail buttons, a password's Copy and Show, a picture's Open, Change and Delete. Each
// ends the cell edit first and writes through the model, as an edit does.
class RecordTableCellActions : public QObject {
    Q_OBJECT
public:
    RecordTableCellActions(RecordTableModel* model, TableViewClickManager* table,
                           RecordListDelegate* delegate, QObject* parent = nullptr);
    ~RecordTableCellActions() override;

    void nowDate(int row, int column);
    void clearDate(int row, int column);
    // The button of a link, phone, mail or password cell; `frame` is the cell's.
    void cellButton(int row, int column, const QRect& frame, const QPoint& globalPosition);
    // Show and Copy ask for the access code when the field asks.
    void showPassword(int row, int column, bool show);
    void copyPassword(int row, int column);
    // A picture cell: the file panel when it is empty, else Open, Change and Delete.
    void imageMenu(int row, int column, const QPoint& globalPosition);
    void changeImage(int row, int column);
    // Reads the file's picture on a worker, then writes it into the cell's record wherever it
    // is listed by then; imageFileRead tells the outcome. A file that holds no picture the
    // program takes in changes nothing, with the alert.
    void takeImageFile(int row, int column, const QString& path);
    void deleteImage(int row, int column);
    void openImage(int row, int column);

    // Tests answer the menus the table opens: the runner gets the menu and the point and
    // triggers an item or none. nullptr restores the real menus.
    using MenuRunner = std::function<void(QMenu& menu, const QPoint& globalPosition)>;
    static void setMenuRunner(MenuRunner runner);
    // Pops up a menu made on the heap without a loop of its own, and takes it over.
    static void runMenu(QMenu* menu, const QPoint& globalPosition);

signals:
    // A chosen picture file was read: `taken` once its record has it. Not sent for a read
    // followed by a newer one for the same cell.
    void imageFileRead(bool taken);

private:
    bool mayShowOrCopy(int column, PasswordPrompt::Action action);
    void endEditing();

    RecordTableModel* model_;
    QPointer<TableViewClickManager> table_;
    RecordListDelegate* delegate_;
    // The latest read of each cell (record, field): only it is taken.
    QHash<QPair<qint64, qint64>, quint64> latestReads_;
    quint64 reads_ = 0;
    int reading_ = 0;
};
