#pragma once

#include <QPointer>
#include <QWidget>

// A plain container whose keyboard loop continues, after its own controls, at the view its
// delegate names (see FocusLoopDelegate). The delegate is not owned.
class ContainerView : public QWidget {
    Q_OBJECT
public:
    explicit ContainerView(QWidget* parent = nullptr);

    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    QObject* delegate() const { return delegate_; }
    QWidget* nextValidKeyView() const;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QObject> delegate_;
};
