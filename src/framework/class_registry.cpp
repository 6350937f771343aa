/*
 * Keeps archivable classes in a map keyed by name, plus one process-wide registry created on first
 * use.
 */
#include "framework/class_registry.h"

namespace framework {

void ClassRegistry::add(const ArchiveClass& archive_class) {
    classes_.insert_or_assign(archive_class.name, archive_class);
}

const ArchiveClass* ClassRegistry::find(std::string_view name) const {
    auto it = classes_.find(std::string(name));
    // Element pointers stay valid across later adds; adding the same name again overwrites this
    // record in place.
    return it == classes_.end() ? nullptr : &it->second;
}

ClassRegistry& default_class_registry() {
    static ClassRegistry registry;
    return registry;
}

}  // namespace framework
