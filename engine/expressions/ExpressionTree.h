// Questions about a whole (sub)tree.
#pragma once

#include "engine/expressions/ExpToken.h"

namespace strata {

// Whether a field node lies anywhere in the tree: a tree without one has the same value for
// every record.
inline bool ContainsField(const TExpToken& node) {
    if (node.NodeClass == enFIELD) return true;
    if (node.Left && ContainsField(*node.Left)) return true;
    if (node.Right && ContainsField(*node.Right)) return true;
    for (const TExpTokenPtr& argument : node.Arguments)
        if (argument && ContainsField(*argument)) return true;
    return false;
}

}  // namespace strata
