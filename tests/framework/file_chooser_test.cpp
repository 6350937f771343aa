/*
 * Tests the global file chooser hook. set_file_chooser installs a callback and returns the
 * previous one, and choose_file passes each request to it, giving no path when none is installed.
 * Each test puts the previous chooser back so tests stay independent.
 */
#include "framework/file_chooser.h"

#include <gtest/gtest.h>

namespace framework {
namespace {

TEST(FileChooser, WithoutAChooserEveryRequestIsCancelled) {
    FileChooser before = set_file_chooser({});
    EXPECT_FALSE(choose_file(FileChooserRequest{}).has_value());
    set_file_chooser(std::move(before));
}

TEST(FileChooser, InstalledChooserSeesTheRequestAndAnswers) {
    FileChooserRequest seen;
    FileChooser before = set_file_chooser([&](const FileChooserRequest& request) {
        seen = request;
        return std::optional<std::string>("/tmp/a.mtl");
    });
    FileChooserRequest request{FileChooserMode::save, "Material Library|*.mtl", "mtl", "lib", ""};
    EXPECT_EQ(choose_file(request), "/tmp/a.mtl");
    EXPECT_EQ(seen.mode, FileChooserMode::save);
    EXPECT_EQ(seen.filter, "Material Library|*.mtl");
    EXPECT_EQ(seen.default_extension, "mtl");
    EXPECT_EQ(seen.initial_name, "lib");
    set_file_chooser(std::move(before));
}

}  // namespace
}  // namespace framework
