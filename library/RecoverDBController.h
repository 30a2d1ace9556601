#pragma once

#include "DatabaseReset.h"
#include "ProgressSheet.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QPushButton;

// The reset-to-defaults sheet of a database that is not open: the user picks what to throw
// away (groups, card look, fields side by side); the statements run on the bundle's file on a
// worker thread, then the delegate is told whether they ran and the sheet goes.
class RecoverDBController : public QDialog {
    Q_OBJECT
public:
    // Told on the main thread, with the bundle name, once the statements ran; `succeeded` is
    // false when one of them could not run.
    using Delegate = std::function<void(const QString& bundleName, bool succeeded)>;

    explicit RecoverDBController(QWidget* parent = nullptr);

    // `name`: the bundle folder name with its extension, in `Databases`.
    void displayWithDBName(const QString& name, QWidget* window, Delegate delegate);

    void checkClicked();
    void ok();
    void cancel();

    ResetOptions options() const { return options_; }
    const QString& name() const { return name_; }
    QCheckBox* groupBox() const { return group_; }
    QCheckBox* appearanceBox() const { return appearance_; }
    QCheckBox* displacementBox() const { return displacement_; }
    QPushButton* okButton() const { return okButton_; }
    ProgressSheet* progress() const { return alert_; }

    // The pause between the statements and the end (1 second); tests shorten it.
    static void setFinishPause(int milliseconds);

protected:
    void reject() override { cancel(); }

private:
    void finish(bool succeeded);

    QPushButton* okButton_ = nullptr;
    QCheckBox* group_ = nullptr;
    QCheckBox* appearance_ = nullptr;
    QCheckBox* displacement_ = nullptr;
    QPointer<ProgressSheet> alert_;
    QString name_;
    Delegate delegate_;
    ResetOptions options_;
};
