// The one way to open a file a user chose: a regular file opens and reads through its
// descriptor up to the size it had when it was opened (a file still growing reads as it was
// checked); a FIFO, a socket, a device, a folder and a missing path are refused with their
// reason, at once, never waiting for a writer; the juce::InputStream over it reads, seeks and
// ends like a file stream.
#include "platform/RegularFile.h"
#include "platform/RegularFileStream.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/HostileSounds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using jorv::platform::RegularFile;

// Replaces the file unless `append` is set. The stream closes when the function returns, so the
// bytes are in the file before the caller's next step.
void regularFileWrite(const std::filesystem::path& p, const std::string& text, bool append = false)
{
    std::ofstream out(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << text;
}

// Follows one descriptor through a file that grows from 10 to 20 bytes after it was opened; the
// size taken at the open stays the end for reads and after seeks.
TEST(RegularFile, ReadsTheFileAsItWasWhenOpened)
{
    jorv::test::TempDir dir;
    const auto path = dir / "take.wav";
    regularFileWrite(path, "0123456789");
    RegularFile file = RegularFile::open(path.c_str());
    ASSERT_TRUE(file.isOpen()) << file.why();
    EXPECT_EQ(file.failure(), RegularFile::Failure::none);
    EXPECT_STREQ(file.why(), "");
    EXPECT_EQ(file.size(), 10u);

    regularFileWrite(path, "abcdefghij", true); // grows after the check
    char buffer[32] = {};
    EXPECT_EQ(file.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Asks for 32 with the position at 4: 10 - 4 leaves 6, although the file now holds 16 more.
    EXPECT_EQ(file.read(buffer, sizeof buffer), 6) << "never past the size it was opened with";
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0);
    // Seeks count from the start. From 8 there are 2 bytes left, not 12, so a seek does not lift
    // the bound either.
    ASSERT_TRUE(file.seek(8));
    EXPECT_EQ(file.read(buffer, sizeof buffer), 2);
    // Seeking beyond the end succeeds; the read then gives 0, the end of the file, and not the -1
    // of a failure.
    ASSERT_TRUE(file.seek(100));
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0) << "past the end reads nothing";

    // The descriptor changes hands and the old object reports itself closed. The position moves
    // with it, still at 100, hence the seek before reading.
    RegularFile moved = std::move(file);
    EXPECT_FALSE(file.isOpen());
    ASSERT_TRUE(moved.seek(0));
    EXPECT_EQ(moved.read(buffer, 1), 1);
}

// Opening a FIFO for reading normally blocks until a writer comes, and none comes here, so an
// ordinary open would hang the test.
TEST(RegularFile, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    jorv::test::TempDir dir;
    const auto fifo = dir / "pipe.wav";
    ASSERT_TRUE(jorv::test::makeFifo(fifo));
    const auto folder = dir / "folder.wav";
    std::filesystem::create_directory(folder);
    const auto socketPath = dir / "socket.wav";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A socket's path has a small fixed room in this structure, so a long temporary folder fails
    // here and not with a cut-off name. The copy adds no zero; the structure was cleared and
    // supplies it.
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder; nothing has to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A link is followed to what it names.
    const auto link = dir / "link.wav";
    std::filesystem::create_symlink(fifo, link);

    struct Case {
        std::string path;
        RegularFile::Failure failure;
        const char* why;
    };
    // The link reports what it points to, the FIFO. A path below a missing folder and an empty
    // path count as missing, like a plain absent file.
    const Case cases[] = {
        {fifo.string(), RegularFile::Failure::notRegular, "not a regular file"},
        {link.string(), RegularFile::Failure::notRegular, "not a regular file"},
        {folder.string(), RegularFile::Failure::notRegular, "not a regular file"},
        {socketPath.string(), RegularFile::Failure::notRegular, "not a regular file"},
        {"/dev/zero", RegularFile::Failure::notRegular, "not a regular file"},
        {(dir / "missing.wav").string(), RegularFile::Failure::missing, "no such file"},
        {(dir / "missing.wav" / "below").string(), RegularFile::Failure::missing, "no such file"},
        {"", RegularFile::Failure::missing, "no such file"},
    };
    for (const Case& c : cases) {
        // Declared outside the lambda, which assigns the result to it, so the outcome can be
        // examined after the timed call.
        RegularFile file;
        EXPECT_TRUE(jorv::test::returnsWithoutAWriter(fifo, [&] { file = RegularFile::open(c.path.c_str()); }))
            << c.path << ": the open waited for a writer";
        EXPECT_FALSE(file.isOpen()) << c.path;
        EXPECT_EQ(file.failure(), c.failure) << c.path;
        EXPECT_STREQ(file.why(), c.why) << c.path;
        char byte = 0;
        // A file that did not open answers -1, which keeps a failure apart from the 0 of an end.
        EXPECT_EQ(file.read(&byte, 1), -1) << c.path;
    }
    ::close(sock);
}

TEST(RegularFileStream, ReadsSeeksAndEndsLikeAFileStream)
{
    jorv::test::TempDir dir;
    const auto path = dir / "take.wav";
    regularFileWrite(path, "RIFF1234WAVE");
    juce::String why;
    // A failed open returns null and puts the reason in `why`, so the caller needs no object to
    // learn it.
    EXPECT_EQ(
        jorv::platform::RegularFileStream::open(juce::File(juce::String((dir / "none.wav").string())), &why), nullptr);
    EXPECT_EQ(why, "no such file");

    const auto stream = jorv::platform::RegularFileStream::open(juce::File(juce::String(path.string())), &why);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->getTotalLength(), 12);
    // The text holds no zero byte, at which readString would stop, so it takes all 12 bytes and
    // leaves the stream at its end.
    EXPECT_EQ(stream->readString(), "RIFF1234WAVE") << "reads to the end";
    EXPECT_TRUE(stream->isExhausted());
    // Going back must also clear the exhausted state, which depends on the position and not on an
    // end once reached.
    EXPECT_TRUE(stream->setPosition(4));
    EXPECT_EQ(stream->getPosition(), 4);
    EXPECT_FALSE(stream->isExhausted());
    char four[4] = {};
    EXPECT_EQ(stream->read(four, 4), 4);
    EXPECT_EQ(std::string(four, 4), "1234");
    // A negative position is refused and changes nothing: the stream stays at 8, where reading 4
    // bytes from 4 left it.
    EXPECT_FALSE(stream->setPosition(-1));
    EXPECT_EQ(stream->getPosition(), 8);
}

} // namespace
