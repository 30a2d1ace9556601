#pragma once

#include "FieldDefinition.h"

#include <memory>

// The rule editor's criterion tree of one store object. It holds widgets, so it is built, kept
// and replaced on the main thread only; the code that knows its criterion classes subclasses
// it.
class CriterionTree {
public:
    virtual ~CriterionTree() = default;
};

// Builds criterion trees from a structure. The store calls it on the main thread and waits;
// until a builder is registered, a rebuild leaves the store without a tree.
class CriterionTreeBuilder {
public:
    virtual ~CriterionTreeBuilder() = default;
    virtual std::unique_ptr<CriterionTree> build(const FieldStructure& structure) = 0;

    // The builder used by every store object; nullptr unregisters it. Not owned.
    static void setShared(CriterionTreeBuilder* builder);
    static CriterionTreeBuilder* shared();
};
