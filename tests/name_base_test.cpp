/*
 * Checks brv::NameBase, which loads lists of file names and turns a hash back into the first
 * listed name that has it, or into an __Unknown fallback. Tests write list bytes to a temporary
 * file, load them, and compare the split lines, the record count and the lookups. Loading replaces
 * what was there before, and a failed or stopped load leaves no names behind. PipeServer feeds the
 * same loader from a pipe, where no size is known ahead, and the last tests look at the base from
 * inside a load and at the default list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "brv_hash.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/hash_text.h"
#include "xpac/name_base.h"
#include "xpac/xpac_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::uint32_t Hash(const std::string& name) { return brv_hash(name.c_str()); }

std::vector<std::string> LinesOf(const brv::NameBase& base)
{
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < base.Lines().Count(); ++k)
        lines.emplace_back(base.Lines()[k]);
    return lines;
}

// One list and what loading it must give. The lines include empty ones while the records leave
// them out: a, LF, LF, CRLF, b, LF, LF makes five lines but two records.
struct ListCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    std::size_t records;
    // name -> what its hash resolves to
    std::vector<std::pair<std::string, std::string>> lookups;
    // The line (from 0) of the zero byte that ended the text early.
    std::optional<std::size_t> zeroByteLine = std::nullopt;
};

class ListContents : public testing::TestWithParam<ListCase> {};

TEST_P(ListContents, SplitsIndexesAndResolves)
{
    const ListCase& c = GetParam();
    test::TempDir dir;
    test::WriteFile(dir.Path() / "FileNames.list", c.bytes);
    brv::NameBase base;
    base.LoadNameBase(dir / "FileNames.list");
    EXPECT_EQ(LinesOf(base), c.lines);
    EXPECT_EQ(base.RecordCount(), c.records);
    // Each name is hashed and looked up by that hash alone, so a name that differs in case or
    // collides still gets the line that came first.
    for (const auto& [name, expected] : c.lookups)
        EXPECT_EQ(base.ResolveName(Hash(name)), expected) << "lookup of " << name;
    EXPECT_EQ(base.Lines().ZeroByteLine(0), c.zeroByteLine);
}

const std::string kUnknownReadme = "__Unknown\\E14DDAE0";

INSTANTIATE_TEST_SUITE_P(
    NameBase, ListContents,
    testing::Values(
        ListCase{"every line end kind", "a\r\nb\rc\nd", {"a", "b", "c", "d"}, 4,
                 {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}}},
        ListCase{"the last line is indexed", "x\nreadme.txt", {"x", "readme.txt"}, 2, {{"readme.txt", "readme.txt"}}},
        ListCase{"a final line end starts no line", "readme.txt\r\n", {"readme.txt"}, 1,
                 {{"readme.txt", "readme.txt"}}},
        ListCase{"a final lone CR starts no line", "readme.txt\r", {"readme.txt"}, 1, {{"readme.txt", "readme.txt"}}},
        ListCase{"empty lines name nothing", "a\n\n\r\nb\n\n", {"a", "", "", "b", ""}, 2,
                 {{"", "__Unknown\\00000000"}, {"b", "b"}}},
        ListCase{"a byte-order mark is no part of the first name", "\xEF\xBB\xBFreadme.txt\n", {"readme.txt"}, 1,
                 {{"readme.txt", "readme.txt"}}},
        ListCase{"the first zero byte ends the text", std::string("a\nb\0c\nreadme.txt", 16), {"a", "b"}, 2,
                 {{"readme.txt", kUnknownReadme}}, 1},
        ListCase{"a zero byte after line ends of every kind", std::string("a\r\nb\rc\n\0d", 9), {"a", "b", "c"},
                 3, {}, 3},
        ListCase{"a zero byte after a lone CR at the end", std::string("a\r\0d", 4), {"a"}, 1, {}, 1},
        ListCase{"an empty file is an empty base", "", {}, 0, {{"readme.txt", kUnknownReadme}}},
        ListCase{"a leading zero byte is an empty base", std::string("\0readme.txt", 11), {}, 0,
                 {{"readme.txt", kUnknownReadme}}, 0},
        ListCase{"a zero byte right after the byte-order mark", std::string("\xEF\xBB\xBF\0a", 5), {}, 0, {}, 0},
        ListCase{"spaces are part of the name", " readme.txt\nreadme.txt \n", {" readme.txt", "readme.txt "}, 2,
                 {{"readme.txt", kUnknownReadme}, {"readme.txt ", "readme.txt "}}},
        ListCase{"case twins: the first in file order wins", "data\\file.bin\nDATA\\FILE.BIN\n",
                 {"data\\file.bin", "DATA\\FILE.BIN"}, 2, {{"DATA\\FILE.BIN", "data\\file.bin"}}},
        ListCase{"case twins the other way round", "DATA\\FILE.BIN\ndata\\file.bin\n",
                 {"DATA\\FILE.BIN", "data\\file.bin"}, 2, {{"data\\file.bin", "DATA\\FILE.BIN"}}},
        ListCase{"repeated lines are kept", "a\na\n", {"a", "a"}, 2, {{"a", "a"}}},
        ListCase{"a collision resolves to the first name", "\xBE" "C\nab\n", {"\xBE" "C", "ab"}, 2,
                 {{"AB", "\xBE" "C"}}},
        ListCase{"bytes above 0x7F", "\xE9\n", {"\xE9"}, 1, {{"\xE9", "\xE9"}, {"\xC9", "__Unknown\\FFFFFFC9"}}}),
    [](const testing::TestParamInfo<ListCase>& info) { return "Case" + std::to_string(info.index); });

TEST(NameBase, FallbackNamesAreUnsignedUppercaseHex)
{
    // With nothing loaded every hash falls back: 1158498 is 11AD62 in hex, padded with zeros to
    // eight digits, and hashes with the top bit set show no minus sign.
    const brv::NameBase base;
    EXPECT_EQ(base.ResolveName(1158498u), "__Unknown\\0011AD62");
    EXPECT_EQ(base.ResolveName(0xFFFFFFE9u), "__Unknown\\FFFFFFE9");
    EXPECT_EQ(base.ResolveName(0x80000000u), "__Unknown\\80000000");
}

// A large list with crowds of case twins: every name resolves to the first
// spelling in file order, also where its group is searched rather than scanned.
TEST(NameBase, LargeListsResolveToTheFirstLine)
{
    std::mt19937 random(7);
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i)
        lines.push_back("sound\\voice_" + std::to_string(i) + ".wav");
    // Forty spellings that differ only in case go in at random places, so the first one in the
    // file need not be the first one made here.
    for (int twin = 0; twin < 40; ++twin) {
        std::string spelling = "textures\\crowd.dds";
        for (char& c : spelling)
            if (random() % 2 != 0)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(random() % lines.size()), spelling);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    test::TempDir dir;
    test::WriteFile(dir.Path() / "big.list", text);
    brv::NameBase base;
    base.LoadNameBase(dir / "big.list");
    ASSERT_EQ(base.RecordCount(), lines.size());
    const auto isCrowd = [](const std::string& line) { return Hash(line) == Hash("textures\\crowd.dds"); };
    const std::string firstCrowd = *std::find_if(lines.begin(), lines.end(), isCrowd);
    EXPECT_EQ(base.ResolveName(Hash("TEXTURES\\CROWD.DDS")), firstCrowd);
    // Every 97th line is looked up, 1032 of the 100040; a twin must give the first spelling, and a
    // voice name must give itself.
    for (std::size_t i = 0; i < lines.size(); i += 97)
        EXPECT_EQ(base.ResolveName(Hash(lines[i])), isCrowd(lines[i]) ? firstCrowd : lines[i]);

    // Loaded as a window's worker loads it, with a stop it may be asked:
    // the same base, and a stop asked ends the load with nothing kept.
    std::stop_source stop;
    brv::NameBase stoppable;
    stoppable.LoadNameBases({dir / "big.list"}, stop.get_token());
    ASSERT_EQ(stoppable.RecordCount(), lines.size());
    for (std::size_t i = 0; i < lines.size(); i += 97)
        EXPECT_EQ(stoppable.ResolveName(Hash(lines[i])), base.ResolveName(Hash(lines[i])));
    // The stop is already asked when the next load begins, and after the throw the names of the
    // load before it are gone as well.
    stop.request_stop();
    EXPECT_THROW(stoppable.LoadNameBases({dir / "big.list"}, stop.get_token()), brv::Stopped);
    EXPECT_FALSE(stoppable.FindName(Hash(lines[0])).has_value());
    EXPECT_FALSE(stoppable.IsLoading());
}

// Built from the same platform functions as the text under test, so it holds in whatever language
// the system words its errors.
std::string ExpectedOpenError(const std::string& path, int code)
{
    return "Cannot open file \"" + brv::platform::FullPath(path) + "\". " + brv::platform::SystemErrorText(code);
}

#ifdef _WIN32
constexpr int kMissing = ERROR_FILE_NOT_FOUND;
constexpr int kFolder = ERROR_ACCESS_DENIED;
#else
constexpr int kMissing = ENOENT;
// On Linux a folder opens for reading and only the read of it fails, yet the message expected is
// still the one for a failed open.
constexpr int kFolder = EISDIR;
#endif

// Only XpacError is caught, so another exception still fails the test that called this; a load
// that succeeds is reported by ADD_FAILURE.
void ExpectLoadFailure(brv::NameBase& base, const std::string& path, const std::string& message)
{
    try {
        base.LoadNameBase(path);
        ADD_FAILURE() << "loading " << path << " did not fail";
    } catch (const brv::XpacError& error) {
        EXPECT_EQ(error.what(), message);
    }
}

TEST(NameBase, LoadFailuresEmptyTheBaseAndKeepTheCount)
{
    test::TempDir dir;
    test::WriteFile(dir.Path() / "good.list", "readme.txt\nhello world\n");
    std::filesystem::create_directories(dir.Path() / "folder.list");
    brv::NameBase base;
    base.LoadNameBase(dir / "good.list");
    ASSERT_EQ(base.RecordCount(), 2u);

    const struct {
        std::string path;
        int code;
    } failures[] = {{dir / "missing.list", kMissing}, {dir / "folder.list", kFolder}};
    for (const auto& failure : failures) {
        ExpectLoadFailure(base, failure.path, ExpectedOpenError(failure.path, failure.code));
        EXPECT_EQ(base.RecordCount(), 2u) << "the count panel keeps the last good count";
        // The count and the lines part here: RecordCount stays at 2 while no line and no lookup is
        // left.
        EXPECT_EQ(base.Lines().Count(), 0u);
        EXPECT_EQ(base.ResolveName(Hash("readme.txt")), kUnknownReadme);
    }
}

TEST(NameBase, ErrorTextsHaveNoTrailingFullStopOrLineEnd)
{
    const std::string text = brv::platform::SystemErrorText(kMissing);
    // Calling back() on an empty string is undefined, so an empty text must end the test before
    // the next checks.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), ' ');
}

#ifdef _WIN32
TEST(NameBase, AListHeldOpenForWritingCannotBeOpened)
{
    test::TempDir dir;
    const std::string path = dir / "held.list";
    test::WriteFile(path, "readme.txt\n");
    // The writer's own flags share reading and writing, so the refusal comes from the load, which
    // does not let others write.
    const HANDLE writer = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    brv::NameBase base;
    ExpectLoadFailure(base, path, ExpectedOpenError(path, ERROR_SHARING_VIOLATION));
    ::CloseHandle(writer);
    base.LoadNameBase(path);
    EXPECT_EQ(base.RecordCount(), 1u);
}

TEST(NameBase, OthersMayReadButNotWriteWhileTheListIsOpen)
{
    test::TempDir dir;
    const std::string path = dir / "open.list";
    test::WriteFile(path, "readme.txt\n");
    // Must stay in scope to the end of the test, since its sharing mode applies only while the
    // file is open.
    const auto file = brv::platform::File::OpenForReading(path, brv::platform::Sharing::OthersMayRead);
    const HANDLE reader = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    ::CloseHandle(reader);
    // These flags allow everything the first open does, so it is the sharing mode of the first
    // open that refuses the writer.
    const HANDLE writer = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
}
#endif

TEST(NameBase, ReloadReplacesTheBase)
{
    test::TempDir dir;
    const std::string path = dir / "names.list";
    test::WriteFile(path, "readme.txt\n");
    brv::NameBase base;
    base.LoadNameBase(path);
    test::WriteFile(path, "hello world\nabc\n");
    base.LoadNameBase(path);
    EXPECT_EQ(base.RecordCount(), 2u);
    // The old list's names are gone, not merged with the new ones.
    EXPECT_EQ(base.ResolveName(Hash("readme.txt")), kUnknownReadme);
    EXPECT_EQ(base.ResolveName(Hash("ABC")), "abc");
}

// Layered lists: the first list that has a hash names it; each list keeps its
// own byte-order mark, last line and zero-byte end, and its lines stay its own.
TEST(NameBase, LayeredListsGiveEachHashTheFirstListsName)
{
    test::TempDir dir;
    test::WriteFile(dir.Path() / "mod.list", "\xEF\xBB\xBFREADME.TXT\r\nnew.txt");
    test::WriteFile(dir.Path() / "empty.list", "");
    test::WriteFile(dir.Path() / "base.list", std::string("\xEF\xBB\xBFreadme.txt\nabc\n\0junk", 19));
    brv::NameBase base;
    // Lines are numbered through all lists: 0 and 1 from mod.list, none from empty.list, 2 and 3
    // from base.list. mod.list ends without a line end, and its last name must not run into the
    // next list.
    base.LoadNameBases({dir / "mod.list", dir / "empty.list", dir / "base.list"});
    EXPECT_EQ(base.RecordCount(), 4u);
    EXPECT_EQ(base.ResolveName(Hash("readme.txt")), "README.TXT");
    EXPECT_EQ(base.ResolveName(Hash("new.txt")), "new.txt");
    EXPECT_EQ(base.ResolveName(Hash("abc")), "abc");
    EXPECT_FALSE(base.FindName(Hash("junk")));
    const brv::NameList& lines = base.Lines();
    ASSERT_EQ(lines.ListCount(), 3u);
    EXPECT_EQ(lines.Count(), 4u);
    EXPECT_EQ(lines.FirstLineOf(1), 2u);
    EXPECT_EQ(lines.FirstLineOf(2), 2u);
    // One past the last list gives the total count, so the lines of list k run from FirstLineOf(k)
    // up to, but not including, FirstLineOf(k + 1).
    EXPECT_EQ(lines.FirstLineOf(3), 4u);
    EXPECT_EQ(lines.ListOf(1), 0u);
    EXPECT_EQ(lines.ListOf(2), 2u) << "an empty list holds no line";
    EXPECT_EQ(lines[2], "readme.txt");
    EXPECT_EQ(lines.ZeroByteLine(0), std::nullopt);
    EXPECT_EQ(lines.ZeroByteLine(1), std::nullopt);
    EXPECT_EQ(lines.ZeroByteLine(2), 2u) << "counted within its own list";

    // One list that cannot be read fails the whole load.
    ExpectLoadFailure(base, dir / "missing.list", ExpectedOpenError(dir / "missing.list", kMissing));
    EXPECT_THROW(base.LoadNameBases({dir / "mod.list", dir / "missing.list"}), brv::XpacError);
    EXPECT_EQ(base.Lines().Count(), 0u);
}

// Serves bytes to one reader through a pipe that has a path, in pieces, and
// closes it after the last: a FIFO, or a named pipe on Windows. Such a file
// has no size to tell.
class PipeServer {
public:
    // The pipe is created before the thread starts, so Path() can be opened as soon as the
    // constructor returns. The thread has its own copy of what it needs and touches no member.
    PipeServer(const test::TempDir& dir, std::string bytes)
    {
        static constexpr std::size_t kPiece = 4000;
#ifdef _WIN32
        // Pipe names are shared by the whole system, so a random number and the folder's name keep
        // runs apart.
        std::random_device random;
        path_ = "\\\\.\\pipe\\xpac-test-" + std::to_string(random()) + dir.Path().filename().string();
        const HANDLE pipe = ::CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                               kPiece, kPiece, 0, nullptr);
        EXPECT_NE(pipe, INVALID_HANDLE_VALUE);
        writer_ = std::thread([pipe, bytes = std::move(bytes)] {
            // A reader may connect between the creation and this call; ConnectNamedPipe then
            // returns false with ERROR_PIPE_CONNECTED, which counts as connected too.
            if (::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
                DWORD put = 0;
                for (std::size_t at = 0; at < bytes.size(); at += kPiece)
                    ::WriteFile(pipe, bytes.data() + at, static_cast<DWORD>(std::min(kPiece, bytes.size() - at)), &put,
                                nullptr);
                // Waits until the reader has taken every byte.
                ::FlushFileBuffers(pipe);
            }
            ::CloseHandle(pipe);
        });
#else
        path_ = dir / "names.fifo";
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        // A reader that stops early must fail the test, not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        writer_ = std::thread([path = path_, bytes = std::move(bytes)] {
            // Opening a FIFO for writing waits until a reader opens it.
            const int fd = ::open(path.c_str(), O_WRONLY);
            for (std::size_t at = 0; fd >= 0 && at < bytes.size(); at += kPiece)
                if (::write(fd, bytes.data() + at, std::min(kPiece, bytes.size() - at)) < 0)
                    break;
            ::close(fd);
        });
#endif
    }
    // Waits for the writer, so each server needs a reader that opens its path, or this does not
    // return.
    ~PipeServer() { writer_.join(); }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::thread writer_;
};

// A list that is no regular file is read to its end, whatever size the
// system gives for it, and reads as the same list from a file.
TEST(NameBase, AListThroughAPipeIsReadToItsEnd)
{
    // 30000 full lines and one without an end make 30001 records, in 558914 bytes that go through
    // the pipe in 140 pieces.
    std::string many;
    for (int line = 0; line < 30000; ++line)
        many += "sfx\\name" + std::to_string(line) + ".wav\r\n";
    many += "last line without an end";
    const struct {
        const char* what;
        std::string bytes;
        std::size_t records;
    } cases[] = {
        {"many pieces, far more than one read", many, 30001},
        {"one line", "readme.txt", 1},
        {"nothing: an empty base, no error", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::WriteFile(dir.Path() / "file.list", c.bytes);
        brv::NameBase fromFile;
        fromFile.LoadNameBase(dir / "file.list");
        brv::NameBase fromPipe;
        {
            const PipeServer pipe(dir, c.bytes);
            fromPipe.LoadNameBase(pipe.Path());
        }
        EXPECT_EQ(fromPipe.RecordCount(), c.records);
        EXPECT_EQ(LinesOf(fromPipe), LinesOf(fromFile));
        EXPECT_EQ(fromPipe.ResolveName(Hash("readme.txt")), fromFile.ResolveName(Hash("readme.txt")));
    }
}

// The first zero byte ends a list's text: what follows is never read, so a
// device of zeros is an empty list at once, not gigabytes read and refused.
// Each list tells whether it ended so, for check-names to say.
TEST(NameBase, AZeroByteEndsTheListAndNothingAfterItIsRead)
{
    test::TempDir dir;
    test::WriteFile(dir.Path() / "zero.list", std::string("a\nb\0c\n", 6));
    test::WriteFile(dir.Path() / "plain.list", "d\n");
    brv::NameBase base;
    base.LoadNameBases({dir / "plain.list", dir / "zero.list"});
    EXPECT_EQ(LinesOf(base), (std::vector<std::string>{"d", "a", "b"}));
    EXPECT_FALSE(base.Lines().EndedAtZeroByte(0));
    EXPECT_TRUE(base.Lines().EndedAtZeroByte(1));
    {
        // A megabyte follows the zero byte. The load stops reading early, and the server's
        // remaining writes then fail instead of waiting, so its destructor still returns.
        const PipeServer pipe(dir, std::string("x\n\0", 3) + std::string(1 << 20, 'y'));
        base.LoadNameBase(pipe.Path());
    }
    EXPECT_EQ(LinesOf(base), std::vector<std::string>{"x"});
    EXPECT_TRUE(base.Lines().EndedAtZeroByte(0));
#ifndef _WIN32
    // This device never ends, so the load can return only by stopping at a zero byte.
    base.LoadNameBase("/dev/zero");
    EXPECT_EQ(base.Lines().Count(), 0u);
    EXPECT_TRUE(base.Lines().EndedAtZeroByte(0));
#endif
}

// The window pumps messages during a load; a lookup from there must never see
// a half-built index.
TEST(NameBase, PumpRunsPerLineAndNeverSeesAHalfBuiltBase)
{
    test::TempDir dir;
    const std::string path = dir / "names.list";
    test::WriteFile(path, "readme.txt\nabc\n\nhello world");
    brv::NameBase base;
    int pumps = 0;
    // Four lines, one of them empty, give four calls during the load and a fifth after it. The
    // callback looks names up in the very base that is being loaded.
    base.LoadNameBase(path, [&] {
        ++pumps;
        EXPECT_TRUE(base.IsLoading());
        // In the first four calls abc must be unknown, even once its line has been passed. At the
        // fifth IsLoading is still true, but the lookup is no longer expected to fail.
        if (pumps < 5) {
            EXPECT_EQ(base.ResolveName(Hash("abc")), "__Unknown\\0011AD62");
        }
    });
    EXPECT_EQ(pumps, 5) << "one per line and one after the load";
    EXPECT_FALSE(base.IsLoading());
    EXPECT_EQ(base.ResolveName(Hash("abc")), "abc");
}

TEST(NameBase, DefaultListIsBesideTheProgramNotInTheCurrentFolder)
{
    test::TempDir dir;
    const auto previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is moved to an empty one for the load
    // and put back before the checks and before dir goes away.
    std::filesystem::current_path(dir.Path());
    brv::NameBase base;
    base.LoadNameBase();
    std::filesystem::current_path(previous);
    EXPECT_GT(base.RecordCount(), 0u);
    EXPECT_EQ(base.ResolveName(Hash("readme.txt")), "readme.txt");
}

}  // namespace
