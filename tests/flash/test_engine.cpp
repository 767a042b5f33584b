// The engine pack "FLASHOCX": the program's own pack starts the engine and
// puts its files into the runtime folder; damaged packs are refused; the
// folder is made, reused when its files check out, and mended when not; the
// runtime folder is the user's own; no movie plays without an engine.
#include "FlashTestUtil.h"
#include "TestSupport.h"

#include "platform/flash/Engine.h"
#include "platform/flash/EnginePack.h"

#include <grp.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

using namespace flashtest;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// The two helpers are inverses, byte for byte. Pack data is a byte vector while the tests search
// and compare text, and a zero byte passes through both unchanged because lengths come from the
// iterators.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Sets or clears an environment variable for the object's lifetime.
class ScopedEnv {
public:
  // The old value is copied into a string before the change, because a later setenv or unsetenv
  // may invalidate the pointer getenv returned. The name is kept as a bare pointer, so it must
  // outlive the object; the tests pass literals. An empty string sets the variable to empty, and
  // only nullopt removes it.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // A variable that was unset before is removed again rather than left empty. Nested objects for
  // one name unwind correctly because destructors run in reverse order.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

// Uses lstat, so a symbolic link is reported as a link and not as what it points to. A failed call
// records a test failure and returns the zeroed struct, so the caller's own checks still run.
struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A small pack of the engine's shape: its entry, a chunk, a page of ours.
const std::vector<flash::PackInput>& SmallFiles() {
  // Built once and shared. The order matters: tests compare these entries by index with the files
  // read back from the pack.
  static const std::vector<flash::PackInput> files = {
      {"ruffle.js", Bytes("window.RufflePlayer = {};\n")},
      {"core.chunk.js", Bytes(std::string(70000, 'c'))},
      {"player.html", Bytes("<!doctype html><script src=\"ruffle.js\"></script>\n")},
  };
  return files;
}
// Builds the pack anew at each call. The tests rely on equal input giving the same folder name
// every time, since SmallFolder and the installs each build their own copy.
std::vector<std::uint8_t> SmallPack() { return flash::BuildEnginePack("ruffle", "0.6.0", SmallFiles()); }

// Every file of the pack in folder, byte for byte.
void ExpectInstalled(const std::string& folder, const std::vector<flash::PackInput>& files) {
  // symlink_status does not follow links, so a link to the right bytes still fails here. Extra
  // files in the folder go unnoticed, which is why some tests also count the directory entries.
  for (const auto& f : files) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/" + f.name))) << f.name;
    EXPECT_EQ(ReadFile(folder + "/" + f.name), Text(f.bytes)) << f.name;
  }
}

TEST(Engine, TheProgramsPackStartsTheEngineFromACheckedFolder) {
  // The engine is state of the whole process, so a test resets it first rather than depend on what
  // ran before it in the same process.
  flash::ResetEngine();
  EXPECT_FALSE(flash::EngineReady());
  EXPECT_EQ(flash::EngineFolder(), "");
  StartEngine();
  ASSERT_TRUE(flash::EngineReady());
  EXPECT_EQ(flash::CurrentEngine()->name, "ruffle");
  EXPECT_EQ(flash::CurrentEngine()->version, "0.6.0");

  const std::string folder = flash::EngineFolder();
  const auto& bytes = EnginePackBytes();
  const flash::EnginePack pack = flash::ReadEnginePack(bytes.data(), bytes.size());
  // The folder's name is derived again from the manifest and compared, so the running engine must
  // use the very place that EngineFolderIn computes.
  EXPECT_EQ(folder, flash::EngineFolderIn(flash::RuntimeFolder(), pack.manifest));
  // The mask 07777 keeps the setuid, setgid and sticky bits as well, so the mode must be exactly
  // 0700 with none of them set.
  EXPECT_EQ(Stat(folder).st_mode & 07777, 0700u);
  std::vector<std::string> names;
  // The files on disk are measured and hashed here independently and held against the manifest, so
  // a wrong install shows even if the engine reports itself ready.
  for (const auto& f : pack.manifest.files) {
    names.push_back(f.name);
    const std::string content = ReadFile(folder + "/" + f.name);
    EXPECT_EQ(content.size(), f.size) << f.name;
    EXPECT_EQ(flash::Sha256Hex(content.data(), content.size()), f.sha256) << f.name;
  }
  // ruffle.js, the core chunk it loads in the web engine and that chunk's
  // WebAssembly module.
  EXPECT_THAT(names, ::testing::IsSupersetOf({"ruffle.js", "core.ruffle.c80159b526e567babaf5.js",
                                              "826bb0938097485a2c9d.wasm"}));
  // The entry script must mention the chunk and module names, which ties the packed files to each
  // other: a chunk from a different build would be present but never asked for.
  const std::string entry = ReadFile(folder + "/ruffle.js");
  EXPECT_NE(entry.find("core.ruffle."), std::string::npos);
  EXPECT_NE(entry.find("826bb0938097485a2c9d.wasm"), std::string::npos);

  flash::ResetEngine();
  EXPECT_EQ(flash::EngineFolder(), "");
}

TEST(Engine, TheStreamIsReadFromItsStartAndNotKept) {
  flash::ResetEngine();
  {
    TMemoryStream stream(EnginePackBytes());
    // With the position at the end, a reader that went on from the current position would get no
    // bytes and refuse the pack.
    stream.Position = stream.Size();
    flash::SetFlashCodeStream(stream);
  }
  // The stream has been destroyed by the end of the inner block, so the engine has to stay ready
  // without it.
  EXPECT_TRUE(flash::EngineReady());
  EXPECT_TRUE(fs::is_regular_file(flash::EngineFolder() + "/ruffle.js"));
  flash::ResetEngine();
}

// A manifest text sealed with its own hash, then the given data.
std::vector<std::uint8_t> Sealed(const std::string& manifest, const std::string& data) {
  // The hash covers only the manifest text before the "sha256=" line; the data is covered by the
  // hashes in the file lines. Sealing a bad manifest correctly means the refusal has to come from
  // the rule under test and not from a hash mismatch.
  return Bytes(manifest + "sha256=" + flash::Sha256Hex(manifest.data(), manifest.size()) + "\n" + data);
}
// Size, hash and name are separated by single blanks. Content "x" with name "ruffle.js" gives
// "file=1 ", 64 hex digits, then " ruffle.js" and a line feed.
std::string FileLine(const std::string& content, const std::string& name) {
  return "file=" + std::to_string(content.size()) + " " + flash::Sha256Hex(content.data(), content.size()) + " " +
         name + "\n";
}
// A valid beginning without any file line, 51 bytes long. Cases add file lines to it and then seal
// the result.
const std::string kHead = "VELMIRA-FLASH-ENGINE/2\nengine=ruffle\nversion=0.6.0\n";

// The pack is passed by value, so each case damages its own copy and the shared pack stays whole.
// The name becomes part of the test's name and may hold only letters, digits and underscores.
struct DamageCase {
  const char* name;
  std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> damage;
};

const DamageCase kDamage[] = {
    {"empty", [](auto) { return std::vector<std::uint8_t>{}; }},
    {"manifest_byte_changed",
     [](auto b) {
       // In a manifest that begins like kHead the first line takes 23 bytes and "engine=" 7, so
       // index 30 is the "r" of the name, which becomes "s". The sealed hash no longer fits
       // either.
       b[30] ^= 0x01;
       return b;
     }},
    {"last_file_byte_changed",
     [](auto b) {
       // The manifest is untouched, so only hashing the last file's content can reveal this.
       b.back() ^= 0x01;
       return b;
     }},
    {"first_file_byte_changed",
     [](auto b) {
       const std::string s = Text(b);
       // The line feed after "sha256=" ends the manifest, so the byte after it is the first byte
       // of the first file.
       b[s.find('\n', s.find("sha256=")) + 1] ^= 0x01;
       return b;
     }},
    {"cut_short",
     [](auto b) {
       // The manifest still promises one byte more than is there.
       b.resize(b.size() - 1);
       return b;
     }},
    {"cut_in_the_manifest",
     [](auto b) {
       // With a 51 byte beginning like kHead's, the cut falls inside the first file line, whose
       // hash alone takes 64 characters.
       b.resize(100);
       return b;
     }},
    {"bytes_appended",
     [](auto b) {
       // All files are present with the right hashes; only the total length gives the extra byte
       // away.
       b.push_back('x');
       return b;
     }},
    {"manifest_hash_wrong",
     [](auto b) {
       std::string s = Text(b);
       // Skips the 7 characters of "sha256=" and overwrites 8 hex digits with 8 others. The length
       // stays the same, so the file data does not move and the hash is the only thing wrong.
       s.replace(s.find("sha256=") + 7, 8, "00000000");
       return Bytes(s);
     }},
    {"an_old_engine_descriptor",
     [](auto) { return Bytes("VELMIRA-FLASH-ENGINE/1\nengine=velmira-swf\nversion=9.0.124\ncrc32=061c7524\n"); }},
    {"a_windows_dll", [](auto) { return Bytes(std::string("MZ\x90\0\3\0\0\0", 8) + std::string(200, 'A')); }},
    {"no_end_of_manifest", [](auto) { return Bytes(kHead + std::string(70000, 'x')); }},
    {"name_leaving_the_folder", [](auto) { return Sealed(kHead + FileLine("x", "../ruffle.js"), "x"); }},
    {"hidden_name", [](auto) { return Sealed(kHead + FileLine("x", ".ruffle.js"), "x"); }},
    {"name_twice",
     [](auto) { return Sealed(kHead + FileLine("a", "ruffle.js") + FileLine("a", "ruffle.js"), "aa"); }},
    {"no_files", [](auto) { return Sealed(kHead, ""); }},
    {"another_engine",
     [](auto) {
       // Sealed correctly and holding a ruffle.js, so the engine's name is what must be refused.
       return Sealed("VELMIRA-FLASH-ENGINE/2\nengine=gnash\nversion=0.8\n" + FileLine("a", "ruffle.js"), "a");
     }},
    {"no_ruffle_js", [](auto) { return Sealed(kHead + FileLine("a", "player.html"), "a"); }},
    {"file_size_not_a_number",
     [](auto) { return Sealed(kHead + "file=1x " + std::string(64, 'a') + " ruffle.js\n", "a"); }},
};

// One test per entry of kDamage, each damaging the program's own pack or replacing it altogether.
class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, IsRefusedAndStartsNothing) {
  TempDir run;
  // Declared after the folder, so the variable is restored before the folder object is destroyed.
  // Each case gets a fresh folder, which makes the emptiness check below meaningful.
  ScopedEnv xdg("XDG_RUNTIME_DIR", run.path());
  flash::ResetEngine();
  EXPECT_THROW(flash::SetFlashCodeStream(TMemoryStream(GetParam().damage(EnginePackBytes()))), flash::EFlashError);
  EXPECT_FALSE(flash::EngineReady());
  EXPECT_EQ(flash::EngineFolder(), "");
  EXPECT_TRUE(fs::is_empty(run.path())) << "nothing is written from a refused pack";
}

INSTANTIATE_TEST_SUITE_P(Packs, Damaged, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, PacksTheBuildToolWritesReadBackAndRefuseBadNames) {
  const auto bytes = SmallPack();
  const flash::EnginePack pack = flash::ReadEnginePack(bytes.data(), bytes.size());
  // An assertion rather than an expectation, because the loop indexes the files and would run out
  // of range with fewer than three.
  ASSERT_EQ(pack.manifest.files.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pack.manifest.files[i].name, SmallFiles()[i].name);
    EXPECT_EQ(Text({pack.contents[i].begin(), pack.contents[i].end()}), Text(SmallFiles()[i].bytes));
  }
  // The files are empty and otherwise acceptable, so each refusal comes from the names alone: a
  // path separator, the same name twice, and a blank in the engine's name.
  EXPECT_THROW(flash::BuildEnginePack("ruffle", "0.6.0", {{"a/b.js", {}}}), flash::EFlashError);
  EXPECT_THROW(flash::BuildEnginePack("ruffle", "0.6.0", {{"a.js", {}}, {"a.js", {}}}), flash::EFlashError);
  EXPECT_THROW(flash::BuildEnginePack("ruf fle", "0.6.0", {{"a.js", {}}}), flash::EFlashError);
}

// The folder the small pack goes to in run.
std::string SmallFolder(const TempDir& run) {
  // Works out the path from the manifest without creating anything, so a test can plant something
  // there before the first install.
  const auto bytes = SmallPack();
  return flash::EngineFolderIn(run.path(), flash::ReadEnginePack(bytes.data(), bytes.size()).manifest);
}

// Installs straight into the given folder, without going through the environment variables or
// SetFlashCodeStream, and checks that the returned path is the expected one.
void InstallSmall(const TempDir& run) {
  const auto bytes = SmallPack();
  EXPECT_EQ(flash::InstallEnginePack(flash::ReadEnginePack(bytes.data(), bytes.size()), run.path()), SmallFolder(run));
}

TEST(EngineFolder, IsMadeInAFreshRuntimeFolder) {
  TempDir run;
  ScopedEnv xdg("XDG_RUNTIME_DIR", run.path());
  flash::ResetEngine();
  flash::SetFlashCodeStream(TMemoryStream(SmallPack()));
  EXPECT_EQ(flash::EngineFolder(), SmallFolder(run));
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(fs::path(flash::EngineFolder()).filename().string().rfind("velmira-engine-", 0), 0u);
  EXPECT_EQ(Stat(flash::EngineFolder()).st_mode & 07777, 0700u);
  ExpectInstalled(flash::EngineFolder(), SmallFiles());
  // Only the pack's files: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(flash::EngineFolder()), fs::directory_iterator()), 3);
  flash::ResetEngine();
}

TEST(EngineFolder, AVerifiedFolderIsReusedAsItIs) {
  TempDir run;
  InstallSmall(run);
  const std::string folder = SmallFolder(run);
  // Comparing content could not tell a reused file from one rewritten with the same bytes. A file
  // replaced by renaming a new one over it has another inode number.
  std::vector<ino_t> inodes;
  for (const auto& f : SmallFiles()) inodes.push_back(Stat(folder + "/" + f.name).st_ino);
  InstallSmall(run);
  for (std::size_t i = 0; i < inodes.size(); ++i)
    EXPECT_EQ(Stat(folder + "/" + SmallFiles()[i].name).st_ino, inodes[i]) << SmallFiles()[i].name << " rewritten";
}

// The damage gets the installed file and a path in a different temporary folder; only the link
// case creates something at that second path.
struct FolderDamage {
  const char* name;
  std::function<void(const std::string& file, const std::string& outside)> damage;
};

const FolderDamage kFolderDamage[] = {
    {"missing", [](const std::string& f, const std::string&) { fs::remove(f); }},
    {"truncated", [](const std::string& f, const std::string&) { fs::resize_file(f, fs::file_size(f) / 2); }},
    {"empty", [](const std::string& f, const std::string&) { fs::resize_file(f, 0); }},
    {"one_byte_changed",
     [](const std::string& f, const std::string&) {
       std::string s = ReadFile(f);
       // The victim has 70000 bytes, so byte 35000 changes from "c" to "C". The size stays the
       // same, and only a look at the content finds it.
       s[s.size() / 2] ^= 0x20;
       WriteFile(f, s);
     }},
    {"longer",
     [](const std::string& f, const std::string&) { WriteFile(f, ReadFile(f) + "\n"); }},
    // A link in place of the file, even to the right bytes, is replaced and
    // its target left alone.
    {"symbolic_link",
     [](const std::string& f, const std::string& outside) {
       // The target gets the correct bytes, so a check that reads through the link would find
       // nothing wrong.
       WriteFile(outside, ReadFile(f));
       fs::remove(f);
       fs::create_symlink(outside, f);
     }},
};

class DamagedFolder : public ::testing::TestWithParam<FolderDamage> {};

TEST_P(DamagedFolder, TheFileIsRewrittenAndTheRestKept) {
  TempDir run, elsewhere;
  InstallSmall(run);
  const std::string folder = SmallFolder(run);
  const std::string victim = folder + "/core.chunk.js";
  // An untouched neighbour in the same folder; the same inode afterwards shows that mending did
  // not rewrite the whole folder.
  const ino_t keptInode = Stat(folder + "/player.html").st_ino;
  GetParam().damage(victim, elsewhere.file("outside.js"));
  // An empty string stands for no outside file, and the comparison further down is then skipped.
  const std::string outsideBefore = fs::exists(elsewhere.file("outside.js")) ? ReadFile(elsewhere.file("outside.js")) : "";

  ScopedEnv xdg("XDG_RUNTIME_DIR", run.path());
  flash::ResetEngine();
  // The mending goes through a full engine start this time, which finds the folder by way of
  // XDG_RUNTIME_DIR.
  flash::SetFlashCodeStream(TMemoryStream(SmallPack()));
  EXPECT_EQ(flash::EngineFolder(), folder);
  ExpectInstalled(folder, SmallFiles());
  EXPECT_EQ(Stat(folder + "/player.html").st_ino, keptInode);
  if (!outsideBefore.empty()) {
    EXPECT_EQ(ReadFile(elsewhere.file("outside.js")), outsideBefore);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
  flash::ResetEngine();
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFolder, ::testing::ValuesIn(kFolderDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineFolder, TemporaryFilesLeftByABrokenOffStartGoWhenOld) {
  TempDir run;
  InstallSmall(run);
  const std::string folder = SmallFolder(run);
  const std::string old = folder + "/.core.chunk.js.12345.0.tmp";
  const std::string young = folder + "/.core.chunk.js.12346.0.tmp";
  WriteFile(old, "half");
  WriteFile(young, "half");
  // Only the modification time tells the two leftovers apart. The test fixes that an hour counts
  // as old and a moment does not, but not where the limit lies.
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(1));
  // The pack's files are all intact here, so the clearing has to happen even when nothing needs
  // rewriting.
  InstallSmall(run);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(young)) << "may be another start's, about to be renamed";
  ExpectInstalled(folder, SmallFiles());
}

TEST(EngineFolder, ALinkInPlaceOfTheFolderIsRefused) {
  TempDir run, elsewhere;
  // The link sits at exactly the path the engine would use and leads to an existing, writable
  // folder, so following it would work and leave files there.
  fs::create_symlink(elsewhere.path(), SmallFolder(run));
  ScopedEnv xdg("XDG_RUNTIME_DIR", run.path());
  flash::ResetEngine();
  EXPECT_THROW(flash::SetFlashCodeStream(TMemoryStream(SmallPack())), flash::EFlashError);
  EXPECT_FALSE(flash::EngineReady());
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(RuntimeFolder, IsXdgRuntimeDirWhenSet) {
  TempDir run;
  // The trailing slash must be dropped, or paths built from the result would differ from those
  // built from run.path().
  ScopedEnv xdg("XDG_RUNTIME_DIR", run.path() + "/");
  EXPECT_EQ(flash::RuntimeFolder(), run.path());
}

TEST(RuntimeFolder, WithoutXdgRuntimeDirIsAPrivateFolderOfTheUser) {
  TempDir tmp;
  const std::string own = tmp.path() + "/velmira";
  // Unset, empty and relative are treated alike: none of them names a usable folder, so the choice
  // falls to the one under XDG_CACHE_HOME.
  for (const std::optional<std::string>& xdg : {std::optional<std::string>(), std::optional<std::string>(""),
                                               std::optional<std::string>("relative/run")}) {
    SCOPED_TRACE(xdg ? "XDG_RUNTIME_DIR=" + *xdg : "no XDG_RUNTIME_DIR");
    ScopedEnv noXdg("XDG_RUNTIME_DIR", xdg);
    ScopedEnv cache("XDG_CACHE_HOME", tmp.path());
    // Removed in each round so that every case has to create the folder and set its mode anew.
    fs::remove_all(own);
    EXPECT_EQ(flash::RuntimeFolder(), own);
    const struct stat st = Stat(own);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
  // Made accessible to others in between: made private again.
  ScopedEnv noXdg("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv cache("XDG_CACHE_HOME", tmp.path());
  // Opens the folder to everyone, mode 0777; the next RuntimeFolder call must both return the path
  // and bring the mode back to 0700.
  fs::permissions(own, fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(flash::RuntimeFolder(), own);
  EXPECT_EQ(Stat(own).st_mode & 07777, 0700u);
  // And the engine starts there.
  flash::ResetEngine();
  flash::SetFlashCodeStream(TMemoryStream(SmallPack()));
  EXPECT_EQ(flash::EngineFolder().rfind(own + "/velmira-engine-", 0), 0u);
  ExpectInstalled(flash::EngineFolder(), SmallFiles());
  flash::ResetEngine();
}

TEST(RuntimeFolder, APlantedPrivateFolderIsRefused) {
  TempDir tmp, elsewhere;
  const std::string own = tmp.path() + "/velmira";
  ScopedEnv noXdg("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv cache("XDG_CACHE_HOME", tmp.path());
  // A link to a folder elsewhere.
  fs::create_symlink(elsewhere.path(), own);
  // The link's target is a proper folder of this user, so the refusal must come from the link
  // itself. Removing the path afterwards deletes the link and not the target.
  EXPECT_THROW(flash::RuntimeFolder(), flash::EFlashError);
  fs::remove(own);
  // A file.
  WriteFile(own, "x");
  EXPECT_THROW(flash::RuntimeFolder(), flash::EFlashError);
  fs::remove(own);
  // A folder of another user (only root can make one).
  if (::geteuid() == 0) {
    fs::create_directory(own);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    EXPECT_THROW(flash::RuntimeFolder(), flash::EFlashError);
  }
  flash::ResetEngine();
  EXPECT_THROW(flash::SetFlashCodeStream(TMemoryStream(SmallPack())), flash::EFlashError);
  EXPECT_FALSE(flash::EngineReady());
}

// A runtime folder that is missing, or not this user's, is passed over for
// the private folder, as the single-instance lock does.
TEST(RuntimeFolder, AMissingXdgRuntimeDirFallsBackToThePrivateFolder) {
  TempDir tmp;
  // The path is never created, so the variable is set and absolute but leads nowhere.
  ScopedEnv xdg("XDG_RUNTIME_DIR", tmp.path() + "/gone");
  ScopedEnv t("XDG_CACHE_HOME", tmp.path());
  flash::ResetEngine();
  flash::SetFlashCodeStream(TMemoryStream(SmallPack()));
  EXPECT_TRUE(flash::EngineReady());
  EXPECT_EQ(flash::EngineFolder().rfind(tmp.path() + "/velmira/", 0), 0u)
      << flash::EngineFolder();
  flash::ResetEngine();
}

// With a runtime folder the user cannot write (XDG_RUNTIME_DIR, or the cache
// folder for the private folder): 0 when both refuse the engine and nothing is
// written, else which check failed.
int RefusedInUnwritable(const std::string& dir) {
  // Each round owns two bits: 1 and 2 for the first, 4 and 8 for the second, with 16 for files
  // left behind. A pack accepted only in the second round gives 4 + 8 = 12. The largest result is
  // 31, which fits an exit status and stays clear of the 100 used by the child.
  int failed = 0;
  int bit = 1;
  for (const std::optional<std::string>& xdg : {std::optional<std::string>(dir), std::optional<std::string>()}) {
    // All three variables lead to the same folder or are unset, so no fallback can end up in a
    // writable place and hide the refusal.
    ScopedEnv x("XDG_RUNTIME_DIR", xdg);
    ScopedEnv t("XDG_CACHE_HOME", dir);
    ScopedEnv h("HOME", dir);
    flash::ResetEngine();
    try {
      flash::SetFlashCodeStream(TMemoryStream(SmallPack()));
      // Reached only when no exception was thrown, that is, when the pack was accepted.
      failed |= bit;
    } catch (const flash::EFlashError&) {
    }
    if (flash::EngineReady() || !flash::EngineFolder().empty()) failed |= bit << 1;
    bit <<= 2;
  }
  if (!fs::is_empty(dir)) failed |= 16;
  return failed;
}

// The permission bits must count, so as root the case runs in a child
// process that has become an unprivileged user (nobody).
TEST(RuntimeFolder, AnUnwritableOneRefusesTheEngine) {
  TempDir tmp;
  const std::string dir = tmp.path() + "/run";
  fs::create_directory(dir);
  // Searchable by everyone, writable by nobody but its owner.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::replace);
  // Mode 0555: the folder can be listed and entered, so it looks usable until something is created
  // in it.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  if (::geteuid() != 0) {
    EXPECT_EQ(RefusedInUnwritable(dir), 0);
  } else {
    // The change of user cannot be undone, so it happens in a child and the test process stays
    // root for the tests that follow.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Groups go first and the user last, because once the user is changed the process may no
      // longer change its groups. Real, effective and saved ids are all set, so root cannot be
      // taken back. _exit ends the child without running destructors or exit handlers that belong
      // to the parent.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0 || ::geteuid() == 0)
        ::_exit(100);
      ::_exit(RefusedInUnwritable(dir));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so this must hold before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child died";
    ASSERT_NE(WEXITSTATUS(status), 100) << "could not become an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): " << WEXITSTATUS(status);
  }
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
}

TEST(Engine, PlayersMadeBeforeTheEngineLoadNothing) {
  flash::ResetEngine();
  swfgen::Movie m;
  m.frames(2);
  // Created while no engine runs. Starting one later does not help this player: the same movie
  // gives it 0 frames, while the player created afterwards gets 2.
  flash::TFlashPlayerControl early;
  StartEngine();
  flash::TFlashPlayerControl later;
  Load(early, m);
  Load(later, m);
  EXPECT_EQ(early.TotalFrames(), 0);
  EXPECT_EQ(later.TotalFrames(), 2);
  flash::ResetEngine();
}

} // namespace
