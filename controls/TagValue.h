#pragma once

#include <QMetaType>

// An integer that travels where an object is expected (in a QVariant, as a sender's payload).
class TagValue {
public:
    TagValue() = default;
    explicit TagValue(int tag);

    int tag() const { return tag_; }
    void setTag(int tag);

private:
    int tag_ = 0;
};

Q_DECLARE_METATYPE(TagValue)
