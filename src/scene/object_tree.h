#pragma once
// The object tree as the document core sees it: one root-level node per item, titled with its
// entity's name. The application implements it over its tree window.

#include <cstddef>
#include <string>

#include "scene/items/item.h"

namespace scene {

class ObjectTree {
public:
    virtual ~ObjectTree() = default;
    virtual void set_enabled(bool enabled) = 0;
    // Inserts a root-level node after the last one; answers its handle (never 0).
    virtual TreeNodeHandle insert_root(const std::string& text) = 0;
    // Stores entry as the node's data.
    virtual void set_node_data(TreeNodeHandle node, ItemTreeEntry* entry) = 0;
    virtual void remove(TreeNodeHandle node) = 0;
    // The node's place among the root-level nodes (the end when the tree does not know it),
    // and a new node at such a place, so that an item taken out comes back where it stood.
    virtual std::size_t position(TreeNodeHandle /*node*/) const { return std::size_t(-1); }
    virtual TreeNodeHandle insert_root_at(const std::string& text, std::size_t /*position*/) {
        return insert_root(text);
    }
    // Shows a new title on the node (after a rename).
    virtual void set_text(TreeNodeHandle /*node*/, const std::string& /*text*/) {}
    virtual void remove_all() = 0;
};

}  // namespace scene
