/*
 * Stores and replaces the integer a TagValue carries, unchecked.
 */
#include "TagValue.h"

TagValue::TagValue(int tag) : tag_(tag) {}

void TagValue::setTag(int tag)
{
    tag_ = tag;
}
