#pragma once

#include "Criterion.h"
#include "CustomNumberFormatter.h"

#include <QVariant>
#include <QWidget>

class QDateTimeEdit;
class QLineEdit;

// The editor a rule row shows for the value of its operator, made from the tree's value item
// when the row shows it. Values are in the form RuleRow keeps them.
class CriterionValueView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QVariant value() const = 0;
    virtual void setValue(const QVariant& value) = 0;

signals:
    void valueEdited();
};

// One text field; a number item refuses what is not a number as the number fields do.
class CriterionTextFieldItem : public CriterionValueView {
    Q_OBJECT
public:
    explicit CriterionTextFieldItem(bool numbers, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QVariant value() const override;
    void setValue(const QVariant& value) override;

private:
    QLineEdit* field_;
};

// Two text fields joined by "And".
class CriterionDoubleTextFieldItem : public CriterionValueView {
    Q_OBJECT
public:
    explicit CriterionDoubleTextFieldItem(bool numbers, QWidget* parent = nullptr);
    QLineEdit* field1() const { return field1_; }
    QLineEdit* field2() const { return field2_; }
    QVariant value() const override;
    void setValue(const QVariant& value) override;

private:
    QLineEdit* field1_;
    QLineEdit* field2_;
};

// One date picker of style 0 date, 1 time, 2 date and time.
class CriterionDateFieldItem : public CriterionValueView {
    Q_OBJECT
public:
    explicit CriterionDateFieldItem(int style, QWidget* parent = nullptr);
    QDateTimeEdit* picker() const { return picker_; }
    QVariant value() const override;
    void setValue(const QVariant& value) override;

private:
    QDateTimeEdit* picker_;
};

// Two date pickers joined by "And".
class CriterionDoubleDateFieldItem : public CriterionValueView {
    Q_OBJECT
public:
    explicit CriterionDoubleDateFieldItem(int style, QWidget* parent = nullptr);
    QDateTimeEdit* picker1() const { return picker1_; }
    QDateTimeEdit* picker2() const { return picker2_; }
    QVariant value() const override;
    void setValue(const QVariant& value) override;

private:
    QDateTimeEdit* picker1_;
    QDateTimeEdit* picker2_;
};

// The editor of a value item; none for a plain node.
CriterionValueView* makeCriterionValueView(const CriterionValueItem& item,
                                           QWidget* parent = nullptr);
