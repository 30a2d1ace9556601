#pragma once

#include <QAction>

// A menu item carrying a value for the action that receives it (kept in the action's data).
class ValueMenuAction : public QAction {
    Q_OBJECT
public:
    explicit ValueMenuAction(const QString& title, QObject* parent = nullptr);

    QVariant userInfo() const { return data(); }
    void setUserInfo(const QVariant& userInfo) { setData(userInfo); }
};
