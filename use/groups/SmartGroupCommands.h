#pragma once

#include "RuleViewManager.h"

#include <QObject>
#include <QPointer>

class UseSectionContext;

// Smart groups made and edited through the rule sheet: the sheet opens with the group's name,
// match and rules, and its OK stores them.
class SmartGroupCommands : public QObject, public RuleViewManagerDelegate {
    Q_OBJECT
public:
    explicit SmartGroupCommands(UseSectionContext& section, QObject* parent = nullptr);

    // The sheet for a new smart group, or for the smart group at bar position `position`.
    void openSheet(bool creating, int position);
    // The rule sheet, made on first use.
    RuleViewManager* ruleManager();
    bool ruleViewDidClose(RuleViewManager& sheet, int button) override;

private:
    UseSectionContext& section_;
    QPointer<RuleViewManager> ruleManager_;
    int editedPosition_ = 0;
};
