/*
 * Tests SingleInstanceLock, whose Acquired tells whether this copy holds the lock for an identity.
 * The fixture saves XDG_RUNTIME_DIR, TMPDIR and WINEPREFIX, points WINEPREFIX at an owner-only
 * folder inside a new mkdtemp folder, and in TearDown restores the variables and deletes that
 * folder. The identity includes the pid and the folder, so separate runs do not share a lock. The
 * tests cover a forked holder that exits or is killed, the lock file's life in the prefix, and a
 * file in /tmp owned by another user.
 */
#include "platform/single_instance.h"
#include "platform/host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

enum class Ending { Exit, Killed };

struct LockCase {
  const char* label;
  Ending ending;
  bool runtime_folder;  // the holder's XDG_RUNTIME_DIR is set, or else its TMPDIR
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "WINEPREFIX"}) {
      // Only variables that were set are saved. TearDown unsets the others, so the environment
      // goes back to how it was.
      if (const char* old = std::getenv(name)) saved_[name] = old;
    }
    std::string templ = "/tmp/lockdir-XXXXXX";
    // mkdtemp replaces the XXXXXX in the buffer in place, and data() is writable here.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    folder_ = templ;
    // The machine being updated: the user's own folder.
    prefix_ = folder_ + "/prefijo";
    std::filesystem::create_directory(prefix_);
    std::filesystem::permissions(prefix_, std::filesystem::perms::owner_all);
    setenv("WINEPREFIX", prefix_.c_str(), 1);
    // Several locks in the same test add suffixes to this identity so they stay apart.
    identity_ = "instalar-prueba-" + std::to_string(getpid()) + "-" + folder_;
  }
  void TearDown() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "WINEPREFIX"}) {
      if (saved_.count(name)) {
        setenv(name, saved_[name].c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    std::filesystem::remove_all(folder_);
  }

  std::map<std::string, std::string> saved_;
  std::string folder_;
  std::string prefix_;
  std::string identity_;
};

TEST_F(SingleInstanceTest, AnotherProcessHoldsTheLockUntilItEndsHoweverItEnds) {
  const LockCase cases[] = {
      {"normal exit, runtime folder", Ending::Exit, true},
      {"killed, temporary folder", Ending::Killed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own lock folder, and only one of the two variables is set to point at it.
    const std::string lock_folder = folder_ + "/" + (c.runtime_folder ? "runtime" : "tmp");
    std::filesystem::create_directory(lock_folder);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
    setenv(c.runtime_folder ? "XDG_RUNTIME_DIR" : "TMPDIR", lock_folder.c_str(), 1);
    // The label is added so the second case cannot meet the first case's lock.
    const std::string identity = identity_ + c.label;
    // The child writes its Acquired result on ready. The parent closes release's write end to let
    // the child go, because the child's read then returns end of file.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child closes its copy of release's write end. Otherwise its own read would never see
      // end of file when the parent closes its end.
      close(ready[0]);
      close(release[1]);
      {
        // The lock lives in an inner scope, so it is destroyed before _exit in the normal ending.
        platform::SingleInstanceLock lock(identity);
        const char answer = lock.Acquired() ? '1' : '0';
        if (write(ready[1], &answer, 1) != 1) _exit(3);
        char ignored;
        while (read(release[0], &ignored, 1) > 0) {
        }
      }
      // _exit leaves the child without running the test framework's exit handling.
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char answer = 0;
    // Waiting for the answer makes sure the child holds the lock before the parent tries it.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    EXPECT_EQ(answer, '1') << "the first holder gets the lock";

    EXPECT_FALSE(platform::SingleInstanceLock(identity).Acquired());
    // A second start whose environment names other folders still finds the first one's lock.
    const std::string other = folder_ + "/otra";
    std::filesystem::create_directory(other);
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    setenv("TMPDIR", other.c_str(), 1);
    // The lock is still found after both folder variables change, so where the lock lies does not
    // depend on them.
    EXPECT_FALSE(platform::SingleInstanceLock(identity).Acquired()) << "found through other folders";
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
    EXPECT_FALSE(platform::SingleInstanceLock(identity).Acquired()) << "found with no folder set";
    EXPECT_TRUE(platform::SingleInstanceLock(identity + " otra").Acquired()) << "identities are apart";

    if (c.ending == Ending::Exit) {
      close(release[1]);
    } else {
      // SIGKILL ends the child without running the lock's destructor. The lock must become free
      // anyway.
      kill(child, SIGKILL);
      // The write end is closed in both endings so that it is not left open into the next case.
      close(release[1]);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checks that the child really ended the way the case intended.
    EXPECT_EQ(c.ending == Ending::Killed, WIFSIGNALED(status));
    // Once the holder is gone, by either ending, a new lock for the identity succeeds.
    EXPECT_TRUE(platform::SingleInstanceLock(identity).Acquired());
  }
}

TEST_F(SingleInstanceTest, HeldWhileTheObjectLives) {
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  setenv("TMPDIR", folder_.c_str(), 1);
  std::optional<platform::SingleInstanceLock> first;
  // std::optional lets the holder be ended partway through the test with reset.
  first.emplace(identity_);
  ASSERT_TRUE(first->Acquired());
  EXPECT_FALSE(platform::SingleInstanceLock(identity_).Acquired());
  // The holder removes its file as it ends; the next copy makes it anew.
  const std::string path = prefix_ + "/." + platform::host::InstanceKeyName(identity_) + ".lock";
  EXPECT_TRUE(std::filesystem::exists(path));
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  // The temporary lock is destroyed at the end of this statement and deletes its file again, so
  // the next check finds none.
  EXPECT_TRUE(platform::SingleInstanceLock(identity_).Acquired());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Another user cannot take the lock's name first: the lock lies in the machine being updated (or
// the user's runtime folder when that is missing), never in a folder every user writes.
TEST_F(SingleInstanceTest, AnotherUsersFileInTheSharedFolderHidesNoCopy) {
  // chown to another user needs root, so the test is skipped for other users.
  if (getuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  const uid_t other = 54321;
  std::string name = platform::host::InstanceKeyName(identity_);
  // This user's uid is inserted after the leading "instalar-" of InstanceKeyName's result. A file
  // with that name is made in /tmp and given to the other user.
  name.insert(std::string("instalar-").size(), std::to_string(getuid()) + "-");
  const std::string squatted = "/tmp/" + name + ".lock";
  {
    std::ofstream(squatted).close();
    ASSERT_EQ(chown(squatted.c_str(), other, other), 0);
  }
  const std::string runtime = folder_ + "/runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The second round points WINEPREFIX at a missing folder, which sends the lock to the runtime
  // folder.
  for (const bool prefix_there : {true, false}) {
    SCOPED_TRACE(prefix_there ? "in the prefix" : "no prefix: the runtime folder");
    if (!prefix_there) setenv("WINEPREFIX", (folder_ + "/no-existe").c_str(), 1);
    platform::SingleInstanceLock first(identity_);
    EXPECT_TRUE(first.Acquired());
    // A second copy must still be refused despite the file another user owns.
    EXPECT_FALSE(platform::SingleInstanceLock(identity_).Acquired()) << "a second copy went on";
  }
  std::filesystem::remove(squatted);
}

}  // namespace
