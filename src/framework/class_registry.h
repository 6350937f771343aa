#pragma once
// Run-time classes of archived objects: each class has a name, a schema number and a factory,
// so that an archive can create an object from the class name it finds in a file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace framework {

class Archive;
class Serializable;

// One archivable class. The schema is the version of the class's own data; a file that holds a
// different schema is refused.
struct ArchiveClass {
    std::string name;
    std::uint16_t schema = 1;
    std::function<std::unique_ptr<Serializable>()> create;
};

// Base of every object that an archive stores and loads.
class Serializable {
public:
    virtual ~Serializable() = default;
    virtual const ArchiveClass& archive_class() const = 0;
    // Writes the object's own data when the archive is storing, reads it when loading.
    virtual void serialize(Archive& archive) = 0;
};

// Class name -> class. Registering a name again replaces the earlier class.
class ClassRegistry {
public:
    void add(const ArchiveClass& archive_class);
    const ArchiveClass* find(std::string_view name) const;

private:
    std::unordered_map<std::string, ArchiveClass> classes_;
};

// The process-wide registry that archives use unless they are given another.
ClassRegistry& default_class_registry();

// Convenience for a class T with a default constructor: the ArchiveClass record of T.
template <class T>
ArchiveClass make_archive_class(std::string name, std::uint16_t schema) {
    return ArchiveClass{std::move(name), schema,
                        []() -> std::unique_ptr<Serializable> { return std::make_unique<T>(); }};
}

}  // namespace framework
