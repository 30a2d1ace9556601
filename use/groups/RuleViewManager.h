#pragma once

#include "RuleEditorModel.h"

#include <QDialog>
#include <QList>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class RuleViewManager;

class RuleViewManagerDelegate {
public:
    virtual ~RuleViewManagerDelegate() = default;
    // `button` 1 OK, 0 Cancel. For OK, false keeps the sheet open; Cancel always closes it.
    virtual bool ruleViewDidClose(RuleViewManager& sheet, int button) = 0;
};

// The smart-group sheet: the group's name, whether all or any rule must match, and one row per
// rule (field, operator, value or choice, − and +). The rows live in a RuleEditorModel; each
// row shows an editor only for the value it needs now.
class RuleViewManager : public QDialog {
    Q_OBJECT
public:
    explicit RuleViewManager(QWidget* parent = nullptr);

    void setDelegate(RuleViewManagerDelegate* delegate) { delegate_ = delegate; }
    void setUserInfo(const QVariant& info) { userInfo_ = info; }
    const QVariant& userInfo() const { return userInfo_; }
    void setName(const QString& name);
    QString name() const;
    // 0 every rule must match, 1 any rule.
    void setMatch(int match);
    int match() const;
    // Removes every row; the rules set next make the rows again.
    void setCriterionTree(const CriterionTree& tree);
    void setRules(const QList<SmartRule>& rules);
    QList<SmartRule> rules() const { return model_.rules(); }
    const RuleEditorModel& model() const { return model_; }

    // Window-modal on `window`, after ending any edit there.
    void displayAttachedToWindow(QWidget* window);
    void ok();
    void cancel();
    void reject() override;

    // The widgets of the rows, for the views' tests.
    QWidget* rowWidget(int row) const;
    QComboBox* fieldBox(int row) const;
    QComboBox* operatorBox(int row) const;
    // The choice list of a choose row, or none.
    QComboBox* choiceBox(int row) const;
    // The value editor a row shows, or none.
    QWidget* valueView(int row) const;
    void addRowAfter(int row);
    void removeRow(int row);
    // Rows shown without scrolling: all of them, but at most five.
    int visibleRowCount() const;

private:
    void rebuildRows();
    void fillRow(int row);
    void resizeToRows();

    RuleViewManagerDelegate* delegate_ = nullptr;
    QVariant userInfo_;
    RuleEditorModel model_;
    QLineEdit* nameField_;
    QComboBox* matchBox_;
    QScrollArea* scrollArea_;
    QWidget* rowsWidget_;
    QVBoxLayout* rowsLayout_;
    QList<QWidget*> rowWidgets_;
};
