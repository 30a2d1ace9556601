#pragma once

#include "CsvEncoding.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;

// What the CSV options sheet hands its answers to: the library for whole databases, the Use
// section for records. `userInfo` is the caller's own value, handed back untouched. A delegate
// that is a QObject and goes while the file panel is up gets no answer. The file is written off
// the main thread; `done`, when given, learns on the main thread whether it was written (and
// handed on), once that has been said.
class ExportCSVWindowControllerDelegate {
public:
    using Done = std::function<void(bool)>;
    virtual ~ExportCSVWindowControllerDelegate() = default;
    virtual void exportCSVFile(const QString& path, CsvEncoding encoding, bool fieldsLabel,
                               bool passwd, const QVariant& userInfo, Done done) = 0;
    virtual void exportCSVFileToDropbox(CsvEncoding encoding, bool fieldsLabel, bool passwd,
                                        const QVariant& userInfo, Done done) = 0;
    virtual void exportCSVFileToEmail(CsvEncoding encoding, bool fieldsLabel, bool passwd,
                                      const QVariant& userInfo, Done done) = 0;
};

// The options sheet of a CSV export: header row, text encoding, passwords. The options persist
// under "csv export"; with "Export CSV" off the sheet never shows and the saved options are
// used. One sheet per export; it deletes itself when it ends.
class ExportCSVWindowController : public QDialog {
    Q_OBJECT
public:
    enum Mode { File = 0, Dropbox = 1, Mail = 2 };

    ExportCSVWindowController();

    void displayAttachedTo(QWidget* window, ExportCSVWindowControllerDelegate* delegate,
                           const QString& dbName, const QVariant& userInfo, int mode);
    void next();
    void cancel();

    // The question a writer asks when a piece has no exact form in the encoding; true goes on
    // with a lossy conversion. Runs on the main thread whatever thread asks.
    static bool askUserAboutEncodingError();

    // The encoding pop-up of both CSV sheets: its items carry the encoding tags.
    static QComboBox* makeEncodingPopUp(QWidget* parent);

    QComboBox* encodingPopUp() const { return encoding_; }
    QCheckBox* fieldsLabel() const { return fieldsLabel_; }
    QCheckBox* exportPasswd() const { return exportPasswd_; }

protected:
    void reject() override { cancel(); }

private:
    void restoreOptions();
    void saveOptions() const;

    QComboBox* encoding_ = nullptr;
    QCheckBox* fieldsLabel_ = nullptr;
    QCheckBox* exportPasswd_ = nullptr;
    int records_ = 0; // kept with the options; nothing reads it
    QString dbName_;
    QVariant uInfo_;
    int mode_ = File;
    ExportCSVWindowControllerDelegate* delegate_ = nullptr;
    // The delegate as a QObject, when it is one: it may go while the sheet or the file panel is
    // up (its window closed), and then gets no answer.
    QPointer<QObject> delegateObject_;
    bool delegateIsObject_ = false;
    QPointer<QWidget> window_;
};
