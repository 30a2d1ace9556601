#pragma once

#include <QColor>

// What the record-form controls draw with: the database's label, edge and shadow colours and
// the two look flags. Colours left unset draw black.
struct FormWidgetLook {
    QColor textColor{Qt::black};
    QColor rectColor{Qt::black};
    QColor shadowColor{Qt::black};
    bool showsEdges = false;
    bool textShadow = false;
};

// The setters the three form controls share; each stores and asks for a redraw.
template <class Widget> class FormWidget : public Widget {
public:
    using Widget::Widget;

    void setShowsEdges(bool on)
    {
        look_.showsEdges = on;
        this->update();
    }
    void setRectColor(const QColor& color)
    {
        look_.rectColor = color;
        this->update();
    }
    void setTextColor(const QColor& color)
    {
        look_.textColor = color;
        this->update();
    }
    void setTextShadowColor(const QColor& color)
    {
        look_.shadowColor = color;
        this->update();
    }
    void setTextShadow(bool on)
    {
        look_.textShadow = on;
        this->update();
    }
    const FormWidgetLook& look() const { return look_; }

protected:
    FormWidgetLook look_;
};
