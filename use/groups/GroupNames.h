#pragma once

#include "GroupEntry.h"

#include <QString>

// Names the group commands choose and check.
namespace GroupNames {

bool taken(const GroupList& groups, const QString& name);
// "Smart Group N" with the smallest N from 1 that no group bears.
QString newSmartGroupName(const GroupList& groups);
// "<base> N" with the smallest N from 1 that no group bears.
QString duplicateName(const QString& base, const GroupList& groups);

} // namespace GroupNames
