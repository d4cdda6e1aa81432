// Files read and written whole: only regular files open, at once, and none
// beyond its limit is read; writes go through a temporary file next to the
// target, named after it and locked while written, and a crashed write's
// leftovers of the game's own files go while nothing else does.
#include "host/system/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/hang_guard.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Get(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(WholeFileWrite, RemovesOnlyTheTargetsStaleTemporaries) {
    testsupport::TempDir dir;
    // What earlier writes killed half-way left, and files that only look alike.
    const std::vector<std::string> stale = {".File1.sav.tmpAb3xYz", ".File1.sav.tmp000000"};
    const std::vector<std::string> kept = {".File10.sav.tmpAb3xYz", ".File1.sav.tmp", ".File1.sav.tmpTooLong1",
                                           "File1.sav.tmpAb3xYz", ".tmpQ1w2E3", "File2.sav"};
    for (const std::string& n : stale) Put(dir.File(n), "half");
    for (const std::string& n : kept) Put(dir.File(n), "other");
    Put(dir.File("File1.sav"), "old");

    const std::string data = "new contents";
    ASSERT_TRUE(host::WriteWholeHostFile(dir.File("File1.sav"), data.data(), data.size()));

    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("File1.sav");
    EXPECT_EQ(Names(dir.Path()), expected);
    EXPECT_EQ(Get(dir.File("File1.sav")), data);
    for (const std::string& n : kept) EXPECT_EQ(Get(dir.File(n)), "other") << n;
}

TEST(NonRegularFiles, NeitherOpenNorReadAndNothingWaits) {
    testsupport::HangGuard guard;  // a blocking open of a FIFO would wait here for ever
    testsupport::TempDir dir;
    for (testsupport::OddKind kind : testsupport::kOddKinds) {
        SCOPED_TRACE(testsupport::Describe(kind));
        const std::string path = dir.File(std::string("odd") + std::to_string(static_cast<int>(kind)));
        ASSERT_TRUE(testsupport::MakeOddFile(kind, path));
        host::InputFile file;
        EXPECT_FALSE(file.OpenHost(path));
        EXPECT_FALSE(file.IsOpen());
        std::vector<uint8_t> bytes = {7};
        host::ReadError why = host::ReadError::kNone;
        EXPECT_FALSE(host::ReadWholeHostFile(path, bytes, 1u << 20, &why));
        EXPECT_EQ(why, host::ReadError::kCannotOpen);
        EXPECT_EQ(bytes, std::vector<uint8_t>{7}) << "what the caller had stays";
        EXPECT_TRUE(testsupport::IsOddFile(kind, path));
    }
    // A regular file, and a link to one, still open.
    Put(dir.File("plain"), "abc");
    ASSERT_EQ(::symlink(dir.File("plain").c_str(), dir.File("link").c_str()), 0);
    for (const char* name : {"plain", "link"}) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(host::ReadWholeHostFile(dir.File(name), bytes, 3)) << name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc") << name;
    }
}

TEST(WholeFileRead, AFileBeyondItsLimitIsRefusedBeforeAnythingIsAllocated) {
    testsupport::TempDir dir;
    constexpr uint64_t kLimit = 64 * 1024;
    struct Case {
        uint64_t size;
        bool read;
    } cases[] = {{kLimit, true}, {kLimit + 1, false}, {3ull << 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(testsupport::MakeSparseFile(dir.File("big"), c.size, "head"));
        std::vector<uint8_t> bytes;
        host::ReadError why = host::ReadError::kCutShort;
        EXPECT_EQ(host::ReadWholeHostFile(dir.File("big"), bytes, kLimit, &why), c.read);
        if (c.read) {
            EXPECT_EQ(why, host::ReadError::kNone);
            EXPECT_EQ(bytes.size(), c.size);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "head");
        } else {
            EXPECT_EQ(why, host::ReadError::kTooLarge);
            EXPECT_EQ(bytes.capacity(), 0u) << "nothing was allocated for it";
        }
    }
}

TEST(WholeFileWrite, LeavesWhatIsNoRegularFileAtTheTargetAsItIs) {
    testsupport::HangGuard guard;  // nor may a write open the FIFO and wait for a reader
    testsupport::TempDir dir;
    for (testsupport::OddKind kind : testsupport::kOddKinds) {
        SCOPED_TRACE(testsupport::Describe(kind));
        const std::string path = dir.File(std::string("odd") + std::to_string(static_cast<int>(kind)));
        ASSERT_TRUE(testsupport::MakeOddFile(kind, path));
        const std::set<std::string> before = Names(dir.Path());
        const std::string data = "new contents";
        EXPECT_FALSE(host::WriteWholeHostFile(path, data.data(), data.size()));
        EXPECT_TRUE(testsupport::IsOddFile(kind, path));
        EXPECT_EQ(Names(dir.Path()), before) << "no temporary stays";
    }
    // A regular target takes its own mode on, never a device's.
    Put(dir.File("mode"), "old");
    ASSERT_EQ(::chmod(dir.File("mode").c_str(), 0640), 0);
    ASSERT_TRUE(host::WriteWholeHostFile(dir.File("mode"), "new", 3));
    struct stat st;
    ASSERT_EQ(::stat(dir.File("mode").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Get(dir.File("mode")), "new");
}

std::string LinkTarget(const std::string& path) {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    return n < 0 ? std::string() : std::string(buf.data(), static_cast<size_t>(n));
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A save written where its name is a link or a file the player may not write
// (the writer holds no privilege, as a player does not): a link that leads
// out of the folder to nothing, or to a file that may not be written, stays
// as it is and makes nothing at its end; a file or folder that may not be
// written keeps what it holds, as does a file whose write fails half-way; no
// temporary stays. A link to a file that may be written is replaced by the
// save itself, inside the folder, and what it led to is not touched.
TEST(WholeFileWrite, ThroughALinkOrOntoWhatMayNotBeWrittenLosesNothing) {
    struct Case {
        const char* what;
        std::function<void(const testsupport::TempDir&)> make;
        bool written;
        std::function<void(const testsupport::TempDir&)> check;
        bool cutShort = false;  // the disk fills up half-way (a file-size limit stands in)
    } cases[] = {
        {"a link to nowhere outside the folder",
         [](const testsupport::TempDir& d) {
             ::symlink(d.File("out/gone.sav").c_str(), d.File("save/File1.sav").c_str());
         },
         false,
         [](const testsupport::TempDir& d) {
             EXPECT_EQ(LinkTarget(d.File("save/File1.sav")), d.File("out/gone.sav"));
             EXPECT_EQ(ModeOf(d.File("out/gone.sav")), 0u) << "nothing made where it leads";
         }},
        {"a link to itself",
         [](const testsupport::TempDir& d) { ::symlink("File1.sav", d.File("save/File1.sav").c_str()); }, false,
         [](const testsupport::TempDir& d) { EXPECT_EQ(LinkTarget(d.File("save/File1.sav")), "File1.sav"); }},
        {"a file it may not write",
         [](const testsupport::TempDir& d) {
             Put(d.File("save/File1.sav"), "old");
             ::chmod(d.File("save/File1.sav").c_str(), 0444);
         },
         false,
         [](const testsupport::TempDir& d) {
             EXPECT_EQ(Get(d.File("save/File1.sav")), "old");
             EXPECT_EQ(ModeOf(d.File("save/File1.sav")), S_IFREG | 0444u);
         }},
        {"a link to a file outside that it may not write",
         [](const testsupport::TempDir& d) {
             Put(d.File("out/File1.sav"), "old");
             ::chmod(d.File("out/File1.sav").c_str(), 0444);
             ::symlink(d.File("out/File1.sav").c_str(), d.File("save/File1.sav").c_str());
         },
         false,
         [](const testsupport::TempDir& d) {
             EXPECT_EQ(LinkTarget(d.File("save/File1.sav")), d.File("out/File1.sav"));
             EXPECT_EQ(Get(d.File("out/File1.sav")), "old");
         }},
        {"a file in a folder it may not write",
         [](const testsupport::TempDir& d) {
             Put(d.File("save/File1.sav"), "old");
             ::chmod(d.File("save").c_str(), 0555);
         },
         false, [](const testsupport::TempDir& d) { EXPECT_EQ(Get(d.File("save/File1.sav")), "old"); }},
        {"a write cut short",
         [](const testsupport::TempDir& d) { Put(d.File("save/File1.sav"), "old"); }, false,
         [](const testsupport::TempDir& d) { EXPECT_EQ(Get(d.File("save/File1.sav")), "old"); }, true},
        {"a link to a file outside that it may write",
         [](const testsupport::TempDir& d) {
             Put(d.File("out/File1.sav"), "outside");
             ::symlink(d.File("out/File1.sav").c_str(), d.File("save/File1.sav").c_str());
         },
         true,
         [](const testsupport::TempDir& d) {
             EXPECT_TRUE(S_ISREG(ModeOf(d.File("save/File1.sav"))));
             EXPECT_EQ(Get(d.File("save/File1.sav")), "new contents");
             EXPECT_EQ(Get(d.File("out/File1.sav")), "outside");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        ASSERT_EQ(::mkdir(dir.File("save").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
        c.make(dir);
        const std::set<std::string> before = Names(dir.File("save")), outside = Names(dir.File("out"));
        const std::string target = dir.File("save/File1.sav");
        EXPECT_EQ(testsupport::RunUnprivileged([&target, &c] {
                      if (c.cutShort) {
                          ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails as on a full disk
                          const rlimit limit = {4, 4};
                          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
                      }
                      const std::string data = "new contents";
                      return host::WriteWholeHostFile(target, data.data(), data.size()) ? 1 : 0;
                  }),
                  c.written ? 1 : 0);
        ::chmod(dir.File("save").c_str(), 0755);
        c.check(dir);
        EXPECT_EQ(Names(dir.File("save")), before) << "no temporary stays";
        EXPECT_EQ(Names(dir.File("out")), outside);
    }
}

// Holds an exclusive lock on the file in a child process until the returned
// descriptor is closed; the child is reaped by Release.
struct LockingChild {
    pid_t pid = -1;
    int release = -1;

    bool Start(const std::string& path) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            const int fd = ::open(path.c_str(), O_RDWR);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(hold[0], &c, 1);  // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        release = hold[1];
        char ok = 'n';
        const bool got = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
        return got;
    }
    void Release() {
        if (release >= 0) ::close(release);
        release = -1;
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~LockingChild() { Release(); }
};

TEST(StaleTemporaries, OnlyTheGamesOwnThatNoWriterHoldsGo) {
    testsupport::TempDir dir;
    const std::vector<std::string> targets = {"system.dat", "kidoku.dat", "File7.sav"};
    // Leftovers of the named targets (in any letter case: the game's paths are
    // matched without regard to it).
    const std::vector<std::string> stale = {".system.dat.tmpAb3xYz", ".KIDOKU.DAT.tmp000000", ".File7.sav.tmpQ1w2E3"};
    // Other programs' temporaries, and names only alike.
    const std::vector<std::string> others = {".notes.txt.tmpQQQQQQ", ".File70.sav.tmpAb3xYz", ".File7.sav.tmp",
                                             ".system.dat.tmpTooLong", "system.dat.tmpAb3xYz", ".tmpAb3xYz",
                                             ".system.dat.tmpAb-xYz", "system.dat"};
    for (const std::string& n : stale) Put(dir.File(n), "half");
    for (const std::string& n : others) Put(dir.File(n), "other");
    // Being written now: by another process, and through another descriptor
    // of this one (a lock is per open file, so both stand for another writer).
    Put(dir.File(".kidoku.dat.tmpLIVE01"), "writing");
    Put(dir.File(".File7.sav.tmpLIVE02"), "writing");
    LockingChild child;
    ASSERT_TRUE(child.Start(dir.File(".kidoku.dat.tmpLIVE01")));
    const int held = ::open(dir.File(".File7.sav.tmpLIVE02").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    host::RemoveStaleTemporaryFiles(dir.Path(), targets);
    std::set<std::string> expected(others.begin(), others.end());
    expected.insert({".kidoku.dat.tmpLIVE01", ".File7.sav.tmpLIVE02"});
    EXPECT_EQ(Names(dir.Path()), expected);
    for (const std::string& n : others) EXPECT_EQ(Get(dir.File(n)), "other") << n;
    EXPECT_EQ(Get(dir.File(".kidoku.dat.tmpLIVE01")), "writing");

    // Once their writers are gone, they are leftovers too.
    child.Release();
    ::close(held);
    host::RemoveStaleTemporaryFiles(dir.Path(), targets);
    expected.erase(".kidoku.dat.tmpLIVE01");
    expected.erase(".File7.sav.tmpLIVE02");
    EXPECT_EQ(Names(dir.Path()), expected);
}

// The temporaries' modes are their targets' from just before the rename, or
// mkstemp's 0600 less the umask: one whose owner may not read it is as much
// a leftover as any. The sweep runs as the player, without privileges, and
// still keeps away from the one a writer holds.
TEST(StaleTemporaries, OnesTheOwnerMayNotReadGoToo) {
    testsupport::TempDir dir;
    const std::vector<std::pair<std::string, mode_t>> stale = {
        {".File1.sav.tmpAb3xYz", 0600}, {".File2.sav.tmpAb3xYz", 0400}, {".File3.sav.tmpAb3xYz", 0200}};
    for (const auto& [name, mode] : stale) {
        Put(dir.File(name), "half");
        ASSERT_EQ(::chmod(dir.File(name).c_str(), mode), 0);
    }
    Put(dir.File(".File4.sav.tmpLIVE01"), "writing");
    LockingChild child;
    ASSERT_TRUE(child.Start(dir.File(".File4.sav.tmpLIVE01")));
    ASSERT_EQ(::chmod(dir.File(".File4.sav.tmpLIVE01").c_str(), 0200), 0);
    const std::vector<std::string> targets = {"File1.sav", "File2.sav", "File3.sav", "File4.sav"};
    EXPECT_EQ(testsupport::RunUnprivileged([&] {
                  host::RemoveStaleTemporaryFiles(dir.Path(), targets);
                  return 0;
              }),
              0);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{".File4.sav.tmpLIVE01"});
    ::chmod(dir.File(".File4.sav.tmpLIVE01").c_str(), 0600);
    EXPECT_EQ(Get(dir.File(".File4.sav.tmpLIVE01")), "writing");
}

// A write killed half-way (the file-size limit stands in for the kill: past
// it, the next write ends the process) leaves its temporary, whatever umask
// the player runs under; the next sweep removes it and the target keeps the
// old data.
TEST(StaleTemporaries, AWriteKilledHalfWayLeavesOneTheNextSweepRemovesWhateverTheUmask) {
    constexpr int kKilled = 99;
    for (mode_t mask : {0022, 0277, 0477, 0777}) {
        char trace[16];
        std::snprintf(trace, sizeof trace, "umask %04o", static_cast<unsigned>(mask));
        SCOPED_TRACE(trace);
        testsupport::TempDir dir;
        Put(dir.File("File1.sav"), "old");
        const std::string target = dir.File("File1.sav");
        const int end = testsupport::RunUnprivileged([&] {
            struct sigaction killed = {};
            killed.sa_handler = [](int) { ::_exit(kKilled); };
            ::sigaction(SIGXFSZ, &killed, nullptr);
            ::umask(mask);
            const rlimit limit = {4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
            const std::vector<char> data(64 * 1024, 'n');
            host::WriteWholeHostFile(target, data.data(), data.size());
            return 2;
        });
        ASSERT_EQ(end, kKilled);
        std::set<std::string> left = Names(dir.Path());
        ASSERT_EQ(left.size(), 2u) << "the temporary stays beside the target";
        left.erase("File1.sav");
        ASSERT_EQ(left.begin()->rfind(".File1.sav.tmp", 0), 0u) << *left.begin();
        EXPECT_EQ(testsupport::RunUnprivileged([&] {
                      host::RemoveStaleTemporaryFiles(dir.Path(), {"File1.sav"});
                      return 0;
                  }),
                  0);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"File1.sav"});
        EXPECT_EQ(Get(target), "old");
    }
}

TEST(StaleTemporaries, AWriteKeepsTheTemporaryAnotherWriterOfItsTargetHolds) {
    testsupport::TempDir dir;
    Put(dir.File(".File1.sav.tmpLIVE01"), "writing");
    Put(dir.File(".File1.sav.tmpDEAD01"), "half");
    LockingChild child;
    ASSERT_TRUE(child.Start(dir.File(".File1.sav.tmpLIVE01")));
    ASSERT_TRUE(host::WriteWholeHostFile(dir.File("File1.sav"), "new", 3));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{".File1.sav.tmpLIVE01", "File1.sav"}));
    EXPECT_EQ(Get(dir.File(".File1.sav.tmpLIVE01")), "writing");
    EXPECT_EQ(Get(dir.File("File1.sav")), "new");
    // The writer let its lock go with the write.
    const int fd = ::open(dir.File("File1.sav").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

}  // namespace
