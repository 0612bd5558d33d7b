// This binary puts its own fsync in front of the C library's, to see what a
// save flushes and when, and to let a flush fail.
#include "files/FileWriting.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Flush
{
    std::filesystem::path path;
    bool folder = false;
    std::vector<std::uint8_t> targetThen; // the target file's bytes at the flush
};

std::vector<Flush> flushes;
std::filesystem::path watchedTarget;
std::string failingSuffix; // a flush of a path ending so fails with EIO

std::filesystem::path pathOfDescriptor (int fd)
{
    std::error_code error;
    return std::filesystem::read_symlink ("/proc/self/fd/" + std::to_string (fd), error);
}

std::vector<std::uint8_t> bytesOf (const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes;
    if (auto* in = std::fopen (path.c_str(), "rb"))
    {
        int c;
        while ((c = std::fgetc (in)) != EOF)
            bytes.push_back (static_cast<std::uint8_t> (c));
        std::fclose (in);
    }
    return bytes;
}
} // namespace

extern "C" int fsync (int fd)
{
    const auto path = pathOfDescriptor (fd);
    flushes.push_back ({ path, std::filesystem::is_directory (path), bytesOf (watchedTarget) });

    const auto text = path.string();
    if (! failingSuffix.empty() && text.size() >= failingSuffix.size()
        && text.compare (text.size() - failingSuffix.size(), failingSuffix.size(), failingSuffix) == 0)
    {
        errno = EIO;
        return -1;
    }

    using Fsync = int (*) (int);
    static const auto real = reinterpret_cast<Fsync> (dlsym (RTLD_NEXT, "fsync"));
    return real (fd);
}

namespace
{
class DurableWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        flushes.clear();
        failingSuffix.clear();
        target = folder.path / "Velka.dat";
        watchedTarget = target;
        folder.write ("Velka.dat", oldBytes);
    }

    void TearDown() override { watchedTarget.clear(); }

    bool save() { return replaceFileContents (target, newBytes.data(), newBytes.size()); }

    TempFolder folder;
    std::filesystem::path target;
    const std::vector<std::uint8_t> oldBytes = std::vector<std::uint8_t> (100, 0x11);
    const std::vector<std::uint8_t> newBytes = std::vector<std::uint8_t> (7244, 0x22);
};

// The new bytes are on the device under the temporary name before the rename,
// and the folder is flushed after it, when the name already leads to them.
TEST_F (DurableWriteTest, FileIsFlushedBeforeTheRenameAndTheFolderAfterIt)
{
    ASSERT_TRUE (save());
    ASSERT_EQ (flushes.size(), 2u);

    EXPECT_EQ (flushes[0].path.filename(), "Velka.dat.part");
    EXPECT_FALSE (flushes[0].folder);
    EXPECT_EQ (flushes[0].targetThen, oldBytes);
    EXPECT_EQ (bytesOf (flushes[0].path.parent_path() / "Velka.dat"), newBytes);

    EXPECT_TRUE (flushes[1].folder);
    EXPECT_TRUE (std::filesystem::equivalent (flushes[1].path, folder.path));
    EXPECT_EQ (flushes[1].targetThen, newBytes);
}

// A flush that fails is a failed save: the old file stays as it was, no
// temporary file is left, and the caller is told.
TEST_F (DurableWriteTest, FailedFlushKeepsTheOldFileAndIsReported)
{
    failingSuffix = ".part";
    EXPECT_FALSE (save());
    EXPECT_EQ (folder.read ("Velka.dat"), oldBytes);
    EXPECT_EQ (folder.names(), std::vector<std::string> { "Velka.dat" });
}
} // namespace
