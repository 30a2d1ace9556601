/*
 * A checkable toggle for the appearance panel; it starts disabled and remembers the requested
 * state, so leaving the table view restores it.
 */
#include "FontPanelButton.h"

FontPanelButton::FontPanelButton(QWidget* parent) : QToolButton(parent)
{
    setText(tr("Aa"));
    setToolTip(tr("Fonts and background"));
    setCheckable(true);
    setEnabled(false);
}

void FontPanelButton::setPanelEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!listView_)
        setEnabled(enabled);
}

void FontPanelButton::setListView(bool listView)
{
    listView_ = listView;
    setEnabled(listView ? false : enabled_);
}

#include "moc_FontPanelButton.cpp"
