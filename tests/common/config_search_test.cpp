// config_search_test.cpp - which configuration file a run reads: the given
// one, the one beside the program, or the installed one.

#include "common/config_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/build_config.h"
#include "common/limits.h"
#include "support/test_support.h"

namespace {

// Lays out a program folder and an installed one inside a temporary directory and asks
// FindConfigFile which path a run would read. Each row says which files exist and whether the name
// was given. The answer is compared as a path, so a file that does not exist can still be the
// right result, as in the first and last rows. The second test needs no files, because it checks
// only how the installed path is put together.
TEST(ConfigSearch, GivenBesideInstalled) {
    qvtest::TempDir dir;
    const std::string program = dir / "bin/";
    const std::string installed = dir / "etc/quorvale.cfg";
    struct Row {
        const char *name;
        std::string configName;
        bool given, besideExists, installedExists;
        std::string expected;
    } rows[] = {
        {"given path, even when missing", dir / "other.cfg", true, true, true, dir / "other.cfg"},
        {"given name without folder: beside the program", "other.cfg", true, false, true,
         program + "other.cfg"},
        {"beside the program first", "quorvale.cfg", false, true, true, program + "quorvale.cfg"},
        {"installed when none beside", "quorvale.cfg", false, false, true, installed},
        {"neither: the one beside is reported", "quorvale.cfg", false, false, false,
         program + "quorvale.cfg"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both folders are rebuilt for each row, or a file from an earlier one would still be
        // found: the second row needs no quorvale.cfg beside the program, though the first has
        // just written one there.
        std::filesystem::remove_all(dir / "bin");
        std::filesystem::remove_all(dir / "etc");
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::create_directories(dir / "etc");
        if (row.besideExists) qvtest::WriteFile(program + "quorvale.cfg", "");
        if (row.installedExists) qvtest::WriteFile(installed, "");
        EXPECT_EQ(row.expected, qv::FindConfigFile(row.configName, row.given, program, installed,
                                                   qv::kMaxPath));
    }
}

TEST(ConfigSearch, InstalledFileLiesInTheBuildsConfigurationFolder) {
    std::string folder = qv::kSystemConfigDir;
    EXPECT_EQ(folder + "/kerlo/kerlo.cfg", qv::SystemConfigFile("kerlo", "kerlo.cfg"));
}

}  // namespace
