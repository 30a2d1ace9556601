#pragma once

#include "ControlLook.h"

#include <QColor>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPalette>
#include <QPointer>

// What the record form's text controls share: at rest a thin edge rectangle in the database's
// label colour, the database's text colour and an optional text shadow; while edited a plain
// field with a border, a white background and black text. A text colour set during an edit is
// applied when the edit ends.
template <class Widget> class FocusChangeColor : public Widget {
public:
    using Widget::Widget;

    void setShowsEdges(bool on)
    {
        edges_ = on;
        this->update();
    }
    bool showsEdges() const { return edges_; }
    void setRectColor(const QColor& color)
    {
        rectColor_ = color;
        this->update();
    }
    QColor rectColor() const { return rectColor_; }
    void setTextColor(const QColor& color)
    {
        savedColor_ = color;
        if (!editing_)
            applyTextColor(color);
    }
    QColor textColor() const { return savedColor_; }
    void setShadow(bool on)
    {
        shadow_ = on;
        applyShadow();
    }
    void setShadowColor(const QColor& color)
    {
        shadowColor_ = color;
        applyShadow();
    }
    bool hasShadow() const { return shadow_; }
    bool isEditing() const { return editing_; }

    // The edge rectangle within `bounds`: 1 in from the left and right, 2 from top and bottom.
    static QRectF edgeRect(const QRectF& bounds)
    {
        return {bounds.x() + 1, bounds.y() + 2, bounds.width() - 2, bounds.height() - 4};
    }

protected:
    // The look at rest; called once the widget is built.
    void restLook()
    {
        setEditingLook(false);
        applyTextColor(savedColor_.isValid() ? savedColor_ : QColor(Qt::black));
    }
    virtual void setEditingLook(bool editing) = 0;
    void beginEditingLook()
    {
        editing_ = true;
        setEditingLook(true);
        applyTextColor(Qt::black);
        applyShadow();
        this->update();
    }
    void endEditingLook()
    {
        editing_ = false;
        setEditingLook(false);
        applyTextColor(savedColor_.isValid() ? savedColor_ : QColor(Qt::black));
        applyShadow();
        this->update();
    }
    void paintEdge(QPaintDevice* device, const QRectF& bounds)
    {
        if (editing_ || !edges_ || !rectColor_.isValid())
            return;
        QPainter painter(device);
        ControlLook::strokeEdge(painter, edgeRect(bounds), ControlLook::halfAlpha(rectColor_));
    }

private:
    void applyTextColor(const QColor& color)
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::WindowText, color);
        this->setPalette(palette);
    }
    void applyShadow()
    {
        if (shadow_ && !editing_) {
            auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(this->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsDropShadowEffect(this);
                this->setGraphicsEffect(effect);
            }
            effect->setBlurRadius(0);
            effect->setOffset(ControlLook::textShadowOffset());
            effect->setColor(shadowColor_);
        } else if (this->graphicsEffect()) {
            this->setGraphicsEffect(nullptr);
        }
    }

    QColor rectColor_;
    QColor savedColor_;
    QColor shadowColor_{Qt::gray};
    bool edges_ = false;
    bool shadow_ = false;
    bool editing_ = false;
};
