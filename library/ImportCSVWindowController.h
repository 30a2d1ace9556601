#pragma once

#include "CsvImport.h"

#include <QDialog>
#include <QFuture>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

// Told when the CSV import has built a database; `bundlePath` is the new bundle in `Databases`.
class ImportCSVControllerDelegate {
public:
    virtual ~ImportCSVControllerDelegate() = default;
    virtual void importedCSVDB(const QString& bundlePath) = 0;
};

// The sheet that turns a CSV or text file into a new database: encoding and separator, the
// first row as names, one mapping row per column (main column, name, type, preview of the
// shown record) and the name of the new database. The logic lives in CsvImport; this is its
// view. It deletes itself when it closes.
class ImportCSVWindowController : public QDialog {
    Q_OBJECT
public:
    enum TableColumn { MainColumn = 0, NameColumn = 1, TypeColumn = 2, PreviewColumn = 3 };

    ImportCSVWindowController();
    ~ImportCSVWindowController() override;

    // Shows the sheet on `window` and reads the file with the automatic choices.
    void displayName(const QString& path, ImportCSVControllerDelegate* delegate, QWidget* window);

    // The controls' actions.
    void format();
    void encoding();
    void fieldsLabelChanged();
    void recordNavigation(int segment); // 0 previous, 1 next
    // True when the database is being made: the sheet closes once it is.
    bool import();
    void cancel();

    const CsvImport& csv() const { return csv_; }
    CsvImport& csv() { return csv_; }
    int currentDisplayingRecord() const { return current_; }
    QCheckBox* fieldsLabel() const { return fieldsLabel_; }
    QLineEdit* dbName() const { return dbName_; }
    QComboBox* encodingPopUp() const { return encoding_; }
    QButtonGroup* formatGroup() const { return format_; }
    QPushButton* importButton() const { return importButton_; }
    QTableWidget* table() const { return table_; }
    QLabel* currentRecordText() const { return currentRecordText_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QLabel* errorText() const { return errorText_; }
    bool isReading() const { return readPending_; }

protected:
    void reject() override { cancel(); }

private:
    void readAndShow(std::optional<CsvEncoding> encoding);
    void showReadResult(CsvReader::Result result);
    void showResult(CsvReader::Result result);
    void reloadTable();
    void fillTable();
    void showRecordCounter();
    void tableItemChanged(int row, int column);
    void setControlsEnabled(bool on);

    CsvImport csv_;
    QFuture<CsvReader::Result> reading_; // the read under way, if any
    int readRequest_ = 0;
    QString csvfile_;
    ImportCSVControllerDelegate* delegate_ = nullptr;
    int currentEncoding_ = 1;
    int current_ = 0;
    bool filling_ = false;
    bool readPending_ = false;
    bool closeWhenRead_ = false;

    QCheckBox* fieldsLabel_ = nullptr;
    QLineEdit* dbName_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QButtonGroup* format_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTableWidget* table_ = nullptr;
    QWidget* tableBox_ = nullptr;
    QLabel* currentRecordText_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QWidget* spinView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
};
