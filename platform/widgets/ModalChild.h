#pragma once

#include <QPointer>

// A menu or dialog made on the heap as a child of its owner, for a modal loop. The owner may be
// deleted while the loop runs (a form rebuilt by a load, a window closed from a queued call):
// the child goes with it, this pointer turns null and nothing is freed twice. A child still
// there is deleted with this pointer. After the loop, check it (and the caller's own owner)
// before touching either.
template <typename Widget> class ModalChild {
public:
    explicit ModalChild(Widget* widget) : widget_(widget) {}
    ~ModalChild() { delete widget_.data(); }
    ModalChild(const ModalChild&) = delete;
    ModalChild& operator=(const ModalChild&) = delete;

    Widget* get() const { return widget_.data(); }
    Widget* operator->() const { return widget_.data(); }
    Widget& operator*() const { return *widget_; }
    explicit operator bool() const { return !widget_.isNull(); }

private:
    QPointer<Widget> widget_;
};
