/*
 * Keeps the one shared builder in an atomic pointer, which is set and read without a lock.
 */
#include "CriterionTree.h"

#include <atomic>

namespace {
std::atomic<CriterionTreeBuilder*> g_builder{nullptr};
}

void CriterionTreeBuilder::setShared(CriterionTreeBuilder* builder)
{
    g_builder = builder;
}

CriterionTreeBuilder* CriterionTreeBuilder::shared()
{
    return g_builder;
}
