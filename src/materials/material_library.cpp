#include "materials/material_library.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_set>
#include <utility>

#include "framework/archive.h"
#include "framework/messages.h"
#include "materials/colour_panel.h"

namespace materials {

using framework::Archive;
using framework::ArchiveError;
using framework::ArchiveErrorKind;

namespace {

// How a record's item is placed.
constexpr std::uint32_t kAtRootEnd = 0;
constexpr std::uint32_t kAsLastChild = 1;
constexpr std::uint32_t kAfterItem = 2;

// Material trees are a few levels deep; a file nesting items deeper than this is damaged, and
// every walk over such a tree would go as deep.
constexpr std::size_t kMaxTreeDepth = 256;

// Libraries larger than this are not material libraries.
constexpr std::uintmax_t kMaxLibraryBytes = 256u << 20;

[[noreturn]] void refuse(const std::string& message) {
    throw ArchiveError(ArchiveErrorKind::bad_index, message);
}

// ---- Writing -----------------------------------------------------------------------------------

void write_node(Archive& archive, const MaterialTreeItem& item) {
    archive.write_string(item.text);
    const MaterialTreeNode& node = *item.node;
    archive.write_int(node.kind);
    archive.write_string(node.name);
    archive.write_count(std::uint32_t(node.panels.size()));
    for (const auto& entry : node.panels) {
        archive.write_string(entry.key);
        archive.write_object(entry.value.get());
    }
}

// A record still to be written: the item, where it sits among its siblings, how it is placed.
struct PendingRecord {
    const std::vector<std::unique_ptr<MaterialTreeItem>>* siblings;
    std::size_t index;
    std::uint32_t mode;
    std::uint32_t serial;
};

// Records nest through their follow-ups (the next sibling first, then the first child); the
// walk keeps its own stack so that long sibling lists cannot exhaust the call stack.
void write_records(Archive& archive, const std::vector<std::unique_ptr<MaterialTreeItem>>& roots) {
    std::vector<PendingRecord> pending{{&roots, 0, kAtRootEnd, 0}};
    while (!pending.empty()) {
        const PendingRecord record = pending.back();
        pending.pop_back();
        const MaterialTreeItem& item = *(*record.siblings)[record.index];
        archive.write_dword(record.mode);
        archive.write_dword(record.serial);
        archive.write_dword(1);
        write_node(archive, item);
        const bool has_sibling = record.index + 1 < record.siblings->size();
        const bool has_child = !item.children.empty();
        archive.write_dword(std::uint32_t(has_sibling) + std::uint32_t(has_child));
        // The stack pops the sibling's record (with everything that follows it) first.
        if (has_child) pending.push_back({&item.children, 0, kAsLastChild, record.serial + 1});
        if (has_sibling) pending.push_back({record.siblings, record.index + 1, kAfterItem, record.serial + 1});
    }
}

// ---- Reading -----------------------------------------------------------------------------------

// The panel map of a node: the key must be the class name of the panel it holds (or, for the
// colours of a media node, one of their keys holding a colour panel).
void read_panels(Archive& archive, MaterialTreeNode& node, std::unordered_set<const MaterialPanel*>& seen) {
    const std::uint32_t count = archive.read_count();
    // Each panel takes at least a one-byte key and a two-byte reference.
    if (count > archive.remaining() / 3)
        throw ArchiveError(ArchiveErrorKind::end_of_file, "The file ended unexpectedly: its contents are incomplete.");
    std::vector<std::pair<std::string, std::shared_ptr<MaterialPanel>>> read;
    std::set<std::string, std::less<>> keys;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key = archive.read_string();
        std::shared_ptr<MaterialPanel> panel = archive.read_object_as<MaterialPanel>();
        if (!panel) refuse("The file holds an empty panel \"" + key + "\".");
        const bool colour_key =
            key == kEmissionColourKey || key == kAbsorptionColourKey || key == kScatteringColourKey;
        const bool fits = colour_key ? panel->class_name() == CSelectColor::static_class().name
                                     : panel->class_name() == key;
        if (!fits) refuse("The file holds a panel of class \"" + panel->class_name() + "\" under the key \"" + key + "\".");
        if (!keys.insert(key).second) refuse("The file holds the panel \"" + key + "\" twice in one node.");
        if (!seen.insert(panel.get()).second) refuse("The file uses one panel in two places.");
        read.emplace_back(std::move(key), std::move(panel));
    }
    // Within a bucket the newest key comes first; inserting in reverse keeps the file's order.
    for (auto it = read.rbegin(); it != read.rend(); ++it) node.panels.set(it->first, std::move(it->second));
}

class LibraryReader {
public:
    explicit LibraryReader(Archive& archive) : archive_(archive) {}

    MaterialTree read() {
        const std::uint32_t top_count = archive_.read_dword();
        for (std::uint32_t i = 0; i < top_count; ++i) {
            if (archive_.at_end())
                throw ArchiveError(ArchiveErrorKind::end_of_file,
                                   "The file ended unexpectedly: its contents are incomplete.");
            read_record(nullptr);
            read_follow_ups();
        }
        if (!archive_.at_end()) refuse("The file holds data after its last material.");
        return std::move(tree_);
    }

private:
    struct Frame {
        MaterialTreeItem* item;
        std::uint32_t remaining;
    };

    // Reads one record placed relative to `relative` (null: a top record, at the end of the
    // roots); a record with follow-ups goes on the stack.
    void read_record(MaterialTreeItem* relative) {
        const std::uint32_t mode = archive_.read_dword();
        archive_.read_dword();  // serial: the writer's own count of steps, not needed to place items
        const std::uint32_t written = archive_.read_dword();
        if (written == 0) return;  // an item written before: nothing follows
        if (written != 1) refuse("The file holds a record of an unknown form.");
        if (mode > kAfterItem) refuse("The file places an item in an unknown way (" + std::to_string(mode) + ").");
        if (relative != nullptr && mode == kAsLastChild && depth_of(relative) + 1 >= kMaxTreeDepth)
            refuse("The file nests its materials too deeply to be read.");
        std::string text = archive_.read_string();
        const std::int32_t kind = archive_.read_int();
        if (!is_node_kind(kind)) refuse("The file holds a node of the unknown kind " + std::to_string(kind) + ".");
        auto node = std::make_unique<MaterialTreeNode>();
        node->kind = kind;
        node->name = archive_.read_string();
        read_panels(archive_, *node, seen_panels_);
        MaterialTreeItem* item;
        if (relative == nullptr || mode == kAtRootEnd)
            item = tree_.append_root(std::move(text), std::move(node));
        else if (mode == kAsLastChild)
            item = tree_.append_child(relative, std::move(text), std::move(node));
        else
            item = tree_.insert_after(relative, std::move(text), std::move(node));
        const std::uint32_t follow_ups = archive_.read_dword();
        if (follow_ups > 2) refuse("The file gives an item " + std::to_string(follow_ups) + " follow-up records.");
        if (follow_ups > 0) stack_.push_back({item, follow_ups});
    }

    void read_follow_ups() {
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (frame.remaining == 0) {
                stack_.pop_back();
                continue;
            }
            --frame.remaining;
            read_record(frame.item);
        }
    }

    static std::size_t depth_of(const MaterialTreeItem* item) {
        std::size_t depth = 0;
        for (; item->parent != nullptr; item = item->parent) ++depth;
        return depth;
    }

    Archive& archive_;
    MaterialTree tree_;
    std::vector<Frame> stack_;
    std::unordered_set<const MaterialPanel*> seen_panels_;
};

std::string describe_failure(const std::string& path, const std::string& fault) {
    return "The material library \"" + path + "\" cannot be read. " + fault;
}

}  // namespace

std::vector<std::uint8_t> write_library(const MaterialTree& tree) {
    Archive archive(material_class_registry());
    archive.write_dword(tree.empty() ? 0 : 1);
    if (!tree.empty()) write_records(archive, tree.roots());
    return archive.bytes();
}

LibraryReadResult read_library(const std::vector<std::uint8_t>& bytes) {
    LibraryReadResult result;
    try {
        Archive archive(bytes, material_class_registry());
        LibraryReader reader(archive);
        result.tree = reader.read();
    } catch (const ArchiveError& error) {
        result.tree.reset();
        result.error = error.what();
    } catch (const std::bad_alloc&) {
        result.tree.reset();
        result.error = "The file claims more contents than can be held in memory.";
    }
    return result;
}

bool save_library_file(const std::string& path, const MaterialTree& tree) {
    const std::vector<std::uint8_t> bytes = write_library(tree);
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out || !out.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            framework::show_message("The material library \"" + path + "\" cannot be written.");
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        framework::show_message("The material library \"" + path + "\" cannot be written.");
        return false;
    }
    return true;
}

bool load_library_file(const std::string& path, MaterialTree& tree) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        framework::show_message(describe_failure(path, "The file cannot be opened."));
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxLibraryBytes) {
        framework::show_message(describe_failure(path, error ? "The file cannot be opened." : "The file is too large."));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in || (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))) {
        framework::show_message(describe_failure(path, "The file cannot be opened."));
        return false;
    }
    LibraryReadResult result = read_library(bytes);
    if (!result.tree) {
        framework::show_message(describe_failure(path, result.error));
        return false;
    }
    tree = std::move(*result.tree);
    return true;
}

}  // namespace materials
