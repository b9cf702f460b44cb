#include "platform/file.h"
#include "platform/io_error.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dunvik {
namespace {

using test::TempDir;

int CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const IoError& error) {
        return error.code();
    }
    return 0;
}

TEST(IoErrorTest, MessagesAndErrnoMapping)
{
    struct Case {
        int err;
        const char* message;
    } cases[] = {
        {ENOENT, "Fichier introuvable"},
        {ENOTDIR, "Nom de fichier incorrect"},
        {ENAMETOOLONG, "Nom de fichier incorrect"},
        {EMFILE, "Trop de fichiers ouverts"},
        {EACCES, "Accès au fichier refusé"},
        {EROFS, "Accès au fichier refusé"},
        {EISDIR, "Accès au fichier refusé"},
        {ENOSPC, "Disque plein"},
        {EFBIG, "Disque plein"},
        {EAGAIN, "Fichier utilisé par un autre programme"},
        {ELOOP, "Trop de liens symboliques (une boucle de liens)"},
        {EIO, "Erreur de lecture ou d'écriture sur le disque"},
        {ENOTSUP, "Erreur E/S 95"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(IoErrorFromErrno(c.err).what(), c.message) << "errno " << c.err;
    EXPECT_STREQ(IoError(IoError::ReadPastEnd).what(), "Lecture au-delà de la fin de fichier");
    EXPECT_STREQ(IoError(131).what(), "Erreur E/S 131");
}

TEST(FileTest, ReadOnlyBitsRefuseWritingEvenForRoot)
{
    TempDir dir;
    std::string path = dir / "ro.bin";
    test::WriteAll(path, "data");
    test::SetMode(path, 0444);

    EXPECT_EQ(CodeOf([&] { File::OpenReadWrite(path); }), IoError::AccessDenied);
    EXPECT_EQ(CodeOf([&] { File::Create(path); }), IoError::AccessDenied);
    EXPECT_EQ(CodeOf([&] { File::OpenRead(path); }), 0);
    EXPECT_FALSE(DeleteFile(path));
    EXPECT_EQ(test::ReadAll(path), "data");

    // Renaming is still allowed and keeps the mode.
    ASSERT_TRUE(RenameFile(path, dir / "moved.bin"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "moved.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

TEST(FileTest, MissingFilesAndFolders)
{
    TempDir dir;
    EXPECT_EQ(CodeOf([&] { File::OpenRead(dir / "none"); }), IoError::FileNotFound);
    EXPECT_EQ(CodeOf([&] { File::Create(dir.path()); }), IoError::AccessDenied);
    EXPECT_EQ(CodeOf([&] { File::Create(dir / "none/x"); }), IoError::FileNotFound);
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_EQ(QueryFileSize(dir / "none"), -1);
    EXPECT_FALSE(DeleteFile(dir / "none"));
}

TEST(FileTest, FileHeldByAnotherProgram)
{
    TempDir dir;
    std::string path = dir / "held.bin";
    test::WriteAll(path, "keep me");
    test::ExclusiveLockHolder other(path);

    EXPECT_EQ(CodeOf([&] { File::OpenRead(path); }), EWOULDBLOCK);
    EXPECT_EQ(CodeOf([&] { File::Create(path); }), EWOULDBLOCK);
    EXPECT_FALSE(IsFileFree(path));
    EXPECT_FALSE(DeleteFile(path));
    EXPECT_FALSE(RenameFile(path, dir / "other.bin"));
    EXPECT_EQ(test::ReadAll(path), "keep me");  // the refused create did not empty it
}

TEST(FileTest, TwoHandlesOfThisProgramShareAFile)
{
    TempDir dir;
    std::string path = dir / "shared.bin";
    test::WriteAll(path, "x");
    File first = File::OpenReadWrite(path);
    File second = File::OpenRead(path);
    EXPECT_TRUE(IsFileFree(path));
}

TEST(FileTest, PositionsAreSigned32Bit)
{
    TempDir dir;
    std::string path = dir / "f.bin";
    test::WriteAll(path, "abc");
    File file = File::OpenRead(path);
    EXPECT_EQ(CodeOf([&] { file.Seek(-1); }), IoError::SeekOutOfRange);
    EXPECT_EQ(CodeOf([&] { file.Seek(std::int64_t{1} << 31); }), IoError::SeekOutOfRange);
    EXPECT_EQ(CodeOf([&] { file.Seek((std::int64_t{1} << 31) - 1); }), 0);

    char buffer[4];
    file.Seek(1);
    EXPECT_EQ(CodeOf([&] { file.ReadExact(buffer, 4); }), IoError::ReadPastEnd);
    file.Seek(1);
    EXPECT_EQ(file.ReadSome(buffer, 4), 2u);
    // A read at a position: the same bounds, and the file's own position stays.
    EXPECT_EQ(CodeOf([&] { file.ReadSomeAt(-1, buffer, 1); }), IoError::SeekOutOfRange);
    EXPECT_EQ(CodeOf([&] { file.ReadSomeAt(std::int64_t{1} << 31, buffer, 1); }), IoError::SeekOutOfRange);
    file.Seek(2);
    EXPECT_EQ(file.ReadSomeAt(0, buffer, 4), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(file.Position(), 2);
}

TEST(FileTest, RenameNeverReplacesAndReplaceDoes)
{
    TempDir dir;
    test::WriteAll(dir / "a", "A");
    test::WriteAll(dir / "b", "B");
    EXPECT_FALSE(RenameFile(dir / "a", dir / "b"));
    EXPECT_EQ(test::ReadAll(dir / "b"), "B");
    ReplaceFile(dir / "a", dir / "b");
    EXPECT_EQ(test::ReadAll(dir / "b"), "A");
    EXPECT_FALSE(FileExists(dir / "a"));
}

TEST(FileTest, AtomicWriterReplacesWholeOrNotAtAll)
{
    TempDir dir;
    std::string target = dir / "t.dir";
    test::WriteAll(target, "old");
    test::SetMode(target, 0640);
    {
        AtomicFileWriter writer(target);
        writer.Write("new!", 4);
    }  // dropped: the target stays and no temporary file is left
    EXPECT_EQ(test::ReadAll(target), "old");
    {
        AtomicFileWriter writer(target);
        writer.Write("new!", 4);
        writer.Commit();
    }
    EXPECT_EQ(test::ReadAll(target), "new!");
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(FileTest, CopyBytesStopsAtTheEndOfTheSource)
{
    TempDir dir;
    test::WriteAll(dir / "src", test::Pattern(5000, 1));
    File from = File::OpenRead(dir / "src");
    File to = File::Create(dir / "dst");
    from.Seek(1000);
    EXPECT_EQ(CopyBytes(from, to, 100000), 4000);
    to.Close();
    EXPECT_EQ(test::ReadAll(dir / "dst"), test::Pattern(5000, 1).substr(1000));
}

TEST(FileTest, CopyBytesFallsBackToReadAndWriteWhereTheKernelCannotCopy)
{
    TempDir dir;
    // A file of another file system type, which the kernel does not copy between: procfs files
    // also claim a size of 0, so only a read to the end finds their bytes.
    std::string expected = test::ReadAll("/proc/self/mountinfo");
    File from = File::OpenRead("/proc/self/mountinfo");
    File to = File::Create(dir / "dst");
    EXPECT_EQ(CopyBytes(from, to, 3 << 20), static_cast<std::int64_t>(expected.size()));
    to.Close();
    EXPECT_EQ(test::ReadAll(dir / "dst"), expected);
}

TEST(FileTest, ShortWriteOnAFullDiskIsDiskFull)
{
    TempDir dir;
    std::string path = dir / "big.bin";
    int code = test::RunWithFileSizeLimit(3000, [&] {
        return CodeOf([&] {
            File file = File::Create(path);
            std::string bytes(8192, 'z');
            file.Write(bytes.data(), bytes.size());
        });
    });
    EXPECT_EQ(code, IoError::DiskFull);
    EXPECT_EQ(test::ReadAll(path).size(), 3000u);
}

}  // namespace
}  // namespace dunvik
