/*
 * Holds an integer tag, set when built and replaceable with setTag.
 */
#include "NPTagMessenger.h"

NPTagMessenger::NPTagMessenger(int tag) : tag_(tag) {}

void NPTagMessenger::setTag(int tag)
{
    tag_ = tag;
}
