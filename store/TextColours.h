#pragma once

#include "AppearanceStore.h"

// The colours and shadows of a card's labels and values as the store keeps them, copied into
// any look with members of those names: the card form's look, the merged display settings.
template <class Look> void copyTextColours(const AppearanceStore& store, Look& look)
{
    look.labelColor = store.getLabelColor();
    look.textColor = store.getTextColor();
    look.labelShadow = store.getLabelShadow();
    look.labelShadowColor = store.getLabelShadowColor();
    look.textShadow = store.getTextShadow();
    look.textShadowColor = store.getTextShadowColor();
}
