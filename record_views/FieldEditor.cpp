#include "FieldEditor.h"

#include "FieldType.h"
#include "FieldValueText.h"

#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QHash>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

FieldEditor::FieldEditor(FieldType type, QWidget* parent) : QWidget(parent), type_(type)
{
    setObjectName(QStringLiteral("fieldEditor"));
    titleLabel_ = new QLabel(this);
    titleLabel_->setWordWrap(true);
    titleLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setContentsMargins(0, 0, 3, 0);
    look_.labelFont = font();
    look_.textFont = font();
    resize(600, viewHeight_);
}

FieldEditor::~FieldEditor() = default;

void FieldEditor::setTitle(const QString& title)
{
    if (title.isNull())
        return;
    titleLabel_->setText(title);
    // Screen readers (and the end-to-end tests) tell the editors apart by their field's name.
    setAccessibleName(title);
    if (QWidget* control = focusControl())
        control->setAccessibleName(title);
    layoutEditor();
}

QString FieldEditor::title() const
{
    return titleLabel_->text();
}

void FieldEditor::setText(const QString&)
{
    edited_ = false;
}

QVariant FieldEditor::storedValue() const
{
    return FieldValueText::storedValueForText(type_, text());
}

void FieldEditor::setObject(const QVariant& value)
{
    setText(value.toString());
    edited_ = true;
}

void FieldEditor::setLabelWidth(double width)
{
    labelWidth_ = width;
    layoutEditor();
}

void FieldEditor::setLook(const FormLook& look)
{
    look_ = look;
    applyLabelLook(titleLabel_);
    applyLook();
    layoutEditor();
}

void FieldEditor::setShowsEdges(bool on)
{
    look_.showsEdges = on;
    applyLook();
}

namespace {

// Text measurement is the main cost of laying out a form, and a record move lays every editor
// out again with mostly the same labels and texts: results are kept per text, font and width.
struct MeasureKey {
    QString text;
    QFont font;
    double width;
    bool flat; // one line, the line breaks removed
    bool operator==(const MeasureKey&) const = default;
};

size_t qHash(const MeasureKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, int(key.flat));
}

// The lines `text` takes in `width` with `wrap`.
int lineCount(const QString& text, const QFont& font, double width, QTextOption::WrapMode wrap)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

double measured(const MeasureKey& key)
{
    thread_local QHash<MeasureKey, double> cache;
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;
    if (cache.size() > 8192)
        cache.clear();
    const QFontMetricsF metrics(key.font);
    double height =
        key.flat ? metrics.boundingRect(key.text).height()
                 : metrics.boundingRect(QRectF(0, 0, key.width, 2000), Qt::TextWordWrap, key.text)
                       .height();
    if (!key.flat && metrics.horizontalAdvance(key.text) > key.width) {
        // A word longer than the line (a long number) is broken by the text field, which wraps
        // anywhere when it must: its extra lines are counted, so that no part of it is hidden.
        const int words = lineCount(key.text, key.font, key.width, QTextOption::WordWrap);
        const int anywhere =
            lineCount(key.text, key.font, key.width, QTextOption::WrapAtWordBoundaryOrAnywhere);
        if (anywhere > words)
            height += (anywhere - words) * metrics.lineSpacing();
    }
    cache.insert(key, height);
    return height;
}

} // namespace

double FieldEditor::wrappedHeight(const QString& text, const QFont& font, double width)
{
    if (text.isEmpty())
        return 0;
    return measured({text, font, std::max(1.0, width), false});
}

bool FieldEditor::isOneLine(const QString& text, const QFont& font, double wrapped)
{
    if (text.isEmpty())
        return wrapped == 0;
    QString flat = text;
    flat.remove(u'\n').remove(u'\r');
    return measured({flat, font, 0, true}) == wrapped;
}

void FieldEditor::beginChange(const QVariant& valueBefore)
{
    edited_ = true;
    if (delegate_)
        delegate_->addToUndoArray(*this, valueBefore);
}

void FieldEditor::endEdit()
{
    if (edited_)
        askDelegateToSave();
}

void FieldEditor::askDelegateToSave()
{
    if (delegate_)
        delegate_->save();
}

namespace {

// A label's shadow without blur: its text once more in the shadow's colour, two pixels down and
// right. Drawn as text, so that a printed form keeps its labels as text where a drop shadow
// effect would draw a picture of each.
class LabelShadowEffect : public QGraphicsEffect {
public:
    LabelShadowEffect(QLabel* label, const QColor& colour)
        : QGraphicsEffect(label), label_(label), colour_(colour)
    {
    }
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        return rect.united(rect.translated(kOffset));
    }

protected:
    void draw(QPainter* painter) override
    {
        // As QLabel draws its plain text.
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, colour_);
        const int flags =
            int(QStyle::visualAlignment(label_->layoutDirection(), label_->alignment())) |
            (label_->wordWrap() ? int(Qt::TextWordWrap) : 0);
        painter->save();
        painter->translate(kOffset);
        label_->style()->drawItemText(painter, label_->contentsRect(), flags, palette,
                                      label_->isEnabled(), label_->text(), QPalette::WindowText);
        painter->restore();
        drawSource(painter);
    }

private:
    static constexpr QPointF kOffset{2, 2};
    QLabel* label_;
    QColor colour_;
};

} // namespace

void FieldEditor::applyLabelLook(QLabel* label) const
{
    applyTextLook(label, look_.labelFont, look_.labelColor);
    if (look_.labelShadow) {
        label->setGraphicsEffect(new LabelShadowEffect(label, look_.labelShadowColor));
    } else {
        label->setGraphicsEffect(nullptr);
    }
}

void FieldEditor::applyTextLook(QWidget* widget, const QFont& font, const QColor& color)
{
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

FormGeometry::TextLineInput FieldEditor::labelLineInput() const
{
    FormGeometry::TextLineInput in;
    in.labelHeight = wrappedHeight(title(), titleLabel_->font(), labelWidth_ - 3);
    in.labelIsOneLine = isOneLine(title(), titleLabel_->font(), in.labelHeight);
    in.forceMultiline = forceMultiline_;
    return in;
}

void FieldEditor::placeLabel(const FormGeometry::TextLineFrames& frames)
{
    multiline_ = frames.multiline;
    titleLabel_->setGeometry(kLabelX, int(frames.labelTop), int(labelWidth_),
                             int(std::ceil(frames.labelHeight)));
}

void FieldEditor::setViewHeight(double height)
{
    viewHeight_ = int(std::ceil(height));
    if (this->height() != viewHeight_) {
        inLayout_ = true;
        resize(width(), viewHeight_);
        inLayout_ = false;
    }
}

void FieldEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!inLayout_ && event->oldSize().width() != width())
        layoutEditor();
}

#include "moc_FieldEditor.cpp"
