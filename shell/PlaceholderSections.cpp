#include "PlaceholderSections.h"

// The window takes the view in and deletes it with itself; a view never placed goes here.
EmptyUseSection::EmptyUseSection() : view_(new QWidget) {}
EmptyUseSection::~EmptyUseSection()
{
    if (view_ && !view_->parent())
        delete view_;
}

EmptyStructureSection::EmptyStructureSection() : view_(new QWidget) {}
EmptyStructureSection::~EmptyStructureSection()
{
    if (view_ && !view_->parent())
        delete view_;
}
