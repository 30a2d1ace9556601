#pragma once

#include "ColoredView.h"

#include <QPointer>

// A coloured container whose keyboard loop continues, after its own controls, at the view its
// delegate names (see KeyViewDelegate). The delegate is not owned.
class ContainerViewColored : public ColoredView {
    Q_OBJECT
public:
    explicit ContainerViewColored(QWidget* parent = nullptr);

    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    QObject* delegate() const { return delegate_; }
    QWidget* nextValidKeyView() const;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QObject> delegate_;
};
