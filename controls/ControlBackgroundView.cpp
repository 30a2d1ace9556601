/*
 * Sets a fixed dark palette on itself, which its children take, and fills itself with that
 * palette's Base colour. darkAppearance() builds the palette from one grey, then sets a darker
 * base, a lighter button colour, light text, a blue highlight and grey disabled text.
 */
#include "ControlBackgroundView.h"

ControlBackgroundView::ControlBackgroundView(QWidget* parent) : ColoredView(parent)
{
    // The fill colour is read from the same palette, so the background matches the Base colour the
    // children see.
    const QPalette dark = darkAppearance();
    setPalette(dark);
    setColor(dark.color(QPalette::Base));
}

QPalette ControlBackgroundView::darkAppearance()
{
    const QColor window(0x32, 0x32, 0x32);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xdf, 0xdf, 0xdf);
    // A palette built from one colour computes every role from it; the lines below override the
    // roles the dark look needs.
    QPalette palette(window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x28, 0x28, 0x28));
    palette.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8c, 0x8c, 0x8c));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x5c, 0xaa));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Setting a role without a group sets it in every group, so the disabled colours must be set
    // afterwards to survive.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x70, 0x70, 0x70));
    return palette;
}

#include "moc_ControlBackgroundView.cpp"
