#pragma once

#include "RecordMailBody.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;

// The options sheet of a record mail. For the CSV mail it offers the encoding, the field
// labels and the passwords (off until ticked); the picture and appearance options belong to
// the other kinds. One sheet per mail; it deletes itself when it ends.
class MailOptionsWindowController : public QDialog {
    Q_OBJECT
public:
    MailOptionsWindowController();

    // `done` gets 1 with the options for OK, 0 for Cancel.
    using Done = std::function<void(int code, const MailOptions& options)>;
    void displayAttachedTo(QWidget* window, int mode, Done done);

    MailOptions options() const;
    int mode() const { return mode_; }

    void ok();
    void cancel();

    QCheckBox* passwd() const { return passwd_; }
    QCheckBox* labels() const { return labels_; }
    QComboBox* encoding() const { return encoding_; }
    QCheckBox* images() const { return images_; }
    QCheckBox* fullResImages() const { return fullResImages_; }
    QCheckBox* appearance() const { return appearance_; }

protected:
    void reject() override { cancel(); }

private:
    void finish(int code);

    QCheckBox* appearance_ = nullptr;
    QCheckBox* images_ = nullptr;
    QCheckBox* fullResImages_ = nullptr;
    QCheckBox* passwd_ = nullptr;
    QCheckBox* labels_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QLabel* encodingLabel_ = nullptr;
    int mode_ = MailAsCsv;
    Done done_;
};
