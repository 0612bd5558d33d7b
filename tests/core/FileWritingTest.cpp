#include "TempFolder.h"

#include "files/FileWriting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#if ! defined(_WIN32)
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes (const std::string& text) { return { text.begin(), text.end() }; }

#if ! defined(_WIN32)
// A move onto a link into another file system (a synced folder on another
// drive) cannot rename: the file is copied whole where the link leads, the
// link stays and the moved file goes.
TEST (FileWritingTest, MoveOverALinkIntoAnotherFileSystemCopiesThenRemoves)
{
    TempFolder here;
    const fs::path elsewhere = fs::path ("/dev/shm") / ("velka-test-" + std::to_string (getpid()));
    struct stat a {}, b {};
    if (stat (here.path.c_str(), &a) != 0 || ! fs::is_directory ("/dev/shm") || stat ("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    fs::create_directories (elsewhere);

    std::ofstream (elsewhere / "song.velka") << "old";
    fs::create_symlink (elsewhere / "song.velka", here.path / "Intro.velka");
    here.write ("Intro.velka.new", bytes ("new"));

    EXPECT_TRUE (moveFileOver (here.path / "Intro.velka.new", here.path / "Intro.velka"));
    EXPECT_TRUE (fs::is_symlink (here.path / "Intro.velka"));
    EXPECT_EQ (here.read ("Intro.velka"), bytes ("new"));
    EXPECT_FALSE (fs::exists (here.path / "Intro.velka.new"));
    EXPECT_EQ (std::distance (fs::directory_iterator (elsewhere), fs::directory_iterator()), 1) << "no temporary left there";
    fs::remove_all (elsewhere);
}
#endif
} // namespace
