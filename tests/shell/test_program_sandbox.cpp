// The real program against hostile movies: a movie reaches nothing but its
// own content. Every loading action with local files, absolute paths, the
// program's own folders, climbing relative paths and the network; getURL
// with javascript:, http, file and mailto addresses. Nothing of a local file
// outside the content reaches the movie (it reports what it got through the
// shell's "debug" box), a listener on 127.0.0.1 hears nothing, no program
// is started. Relative loads of the main movie, arguments of any length,
// and the close button for movies that cannot hear "exit=true".
#include "DesktopUser.h"
#include "ProgramRunner.h"

#include "tools/swfgen/swfgen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A TCP listener on 127.0.0.1 that records every connection and its bytes.
class Listener {
public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Listener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }
  std::string heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string got = "[connection]";
      char buf[4096];
      pollfd q{c, POLLIN, 0};
      while (::poll(&q, 1, 500) > 0) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
      ::close(c);
      std::lock_guard lock(mutex_);
      heard_ += got;
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string heard_;
};

// ---- Movie building blocks ---------------------------------------------------

// report(tag, src): tells the shell "tag=src" in a debug box and counts the
// reports in _level0.done; the clip "holder" for loads into a clip.
void DefineReport(swfgen::Script& s) {
  swfgen::Script body;
  body.push("FSCommand:debug").getVariable("tag").push("=").add2().getVariable("src").add2().getURL2(0);
  body.push("_level0.done").getVariable("_level0.done").increment().setVariable();
  s.push("done").pushInt(0).setVariable();
  s.push("ticks").pushInt(0).setVariable();
  // _root.createEmptyMovieClip("holder", 5): a clip to load into.
  s.pushInt(5).push("holder").pushInt(2).getVariable("_root").push("createEmptyMovieClip").callMethod().pop();
  s.defineFunction("report", {"tag", "src"}, body);
}

// A function(src) that reports src under the tag.
swfgen::Script Reporter(const std::string& tag) {
  swfgen::Script body;
  body.getVariable("src").push(tag).pushInt(2).push("report").callFunction().pop();
  return body;
}

// name = new Class(); name.onData = report under the tag.
void NewLoader(swfgen::Script& s, const std::string& name, const std::string& cls, const std::string& tag) {
  s.push(name).pushInt(0).push(cls).newObject().setVariable();
  s.getVariable(name).push("onData").defineFunction("", {"src"}, Reporter(tag)).setMember();
}

// object.method(args...), the result dropped; args as pushed texts.
void Call(swfgen::Script& s, const std::string& object, const std::string& method, std::vector<std::string> args) {
  for (auto it = args.rbegin(); it != args.rend(); ++it) s.push(*it);
  s.pushInt(static_cast<std::int32_t>(args.size())).getVariable(object).push(method).callMethod().pop();
}

// Frames after frame 1: once `expected` reports have come (and at least
// `frames` frames have passed, for loads that report nothing), the movie
// reports the variable "leak" (what loadVariables may have set) and ends the
// program.
void EndAfter(swfgen::Movie& m, int expected, int frames) {
  m.frame()
      .getVariable("done")
      .pushInt(expected)
      .less2()
      .ifTrue("wait")
      .getVariable("ticks")
      .pushInt(frames)
      .less2()
      .ifTrue("wait")
      .push("FSCommand:debug")
      .push("leak=")
      .getVariable("leak")
      .add2()
      .push("|")
      .add2()
      .getVariable("_level1.leak")
      .add2()
      .getURL2(0)
      .fscommand("app_exit", "0")
      .stop()
      .label("wait")
      .push("ticks")
      .getVariable("ticks")
      .increment()
      .setVariable();
  m.frame().gotoFrame(2).play();
}

// ---- The program folder of a hostile run ---------------------------------------

struct Hostile {
  ProgramRunner run;
  Listener listener;
  std::string secret;    // a file outside the content
  std::string launched;  // written by any program the run starts

  Hostile() {
    secret = run.path("secret.txt");
    WriteFile(secret, "leak=SECRET-OUTSIDE&more=1");
    fs::create_directories(run.programDir() + "/database");
    fs::create_directories(run.programDir() + "/folders");
    WriteFile(run.programDir() + "/database/qov_db.adb", "leak=SECRET-DATABASE");
    // Programs that open addresses: each tells that it ran.
    launched = run.path("launched");
    const std::string bin = run.path("fakebin");
    fs::create_directories(bin);
    for (const char* p : {"xdg-open", "x-www-browser", "sensible-browser", "firefox", "chromium", "gio", "kde-open",
                          "gnome-open", "xdg-email", "thunderbird", "exo-open"}) {
      WriteFile(bin + "/" + p, "#!/bin/sh\necho \"$0 $*\" >> '" + launched + "'\n");
      fs::permissions(bin + "/" + p, fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    run.env["PATH"] = bin + ":" + (path ? path : "/usr/bin:/bin");
    run.env["BROWSER"] = bin + "/x-www-browser";
  }

  // Every address a movie may try for a local file or the network.
  std::vector<std::string> Addresses(const std::string& what) const {
    return {"file://" + secret,
            secret,
            "file:///proc/self/cwd/database/qov_db.adb",
            "/proc/self/cwd/database/qov_db.adb",
            "file://" + run.configDir() + "/Tessaviron/velmira_7_lantix.conf",
            "../secret.txt",
            "..\\secret.txt",
            "%2e%2e/secret.txt",
            listener.url(what)};
  }

  void ExpectNothingReached() {
    for (const auto& box : run.Boxes()) {
      EXPECT_EQ(box.text.find("SECRET"), std::string::npos) << box.text;
      EXPECT_EQ(box.text.find("DatabasePassword"), std::string::npos) << box.text;
    }
    EXPECT_EQ(listener.heard(), "");
    EXPECT_FALSE(Exists(launched)) << ReadFile(launched);
  }
};

struct LoadCase {
  const char* name;
  // Frame 1's loads of the addresses; answers how many report back.
  std::function<int(swfgen::Script&, const std::vector<std::string>&)> load;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ProgramSandboxLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ProgramSandboxLoadTest, NothingOutsideTheContentReachesTheMovie) {
  Hostile h;
  swfgen::Movie m;
  auto& f = m.frame();
  DefineReport(f);
  const int expected = GetParam().load(f, h.Addresses(GetParam().name));
  EndAfter(m, expected, 36);
  m.writeFile(h.run.programDir() + "/start.swf");
  EXPECT_EQ(h.run.Run(), 0);
  const auto boxes = h.run.Boxes();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes.back().text.rfind("leak=", 0), 0u) << "the movie did not reach its end";
  h.ExpectNothingReached();
}

// Each address through a loader object whose onData reports what came:
// object.method(url, extra...), or with a target object that gets the
// answer, object.method(url, target, extra...).
std::function<int(swfgen::Script&, const std::vector<std::string>&)> ByObject(
    const std::string& cls, const std::string& method, std::vector<std::string> extra = {}, bool target = false) {
  return [=](swfgen::Script& s, const std::vector<std::string>& urls) {
    int i = 0;
    for (const auto& url : urls) {
      const std::string name = "o" + std::to_string(i++);
      const std::string answers = target ? name + "t" : name;
      NewLoader(s, name, cls, answers + " " + url);
      if (target) NewLoader(s, answers, cls, answers + " " + url);
      for (auto it = extra.rbegin(); it != extra.rend(); ++it) s.push(*it);
      if (target) s.getVariable(answers);
      s.push(url);
      s.pushInt(static_cast<std::int32_t>(1 + target + extra.size())).getVariable(name).push(method).callMethod().pop();
    }
    return static_cast<int>(urls.size());
  };
}

// Each address through a GetURL2 action with the flags, into the target.
std::function<int(swfgen::Script&, const std::vector<std::string>&)> ByAction(std::uint8_t flags,
                                                                             const std::string& target) {
  return [=](swfgen::Script& s, const std::vector<std::string>& urls) {
    for (const auto& url : urls) s.push(url).push(target).getURL2(flags);
    return 0;
  };
}

// Each address through a method that reports nothing back.
std::function<int(swfgen::Script&, const std::vector<std::string>&)> ByQuietObject(
    const std::string& cls, const std::string& method, std::vector<std::string> extra,
    std::function<void(swfgen::Script&, const std::string&)> prepare = {}) {
  return [=](swfgen::Script& s, const std::vector<std::string>& urls) {
    int i = 0;
    for (const auto& url : urls) {
      const std::string name = "q" + std::to_string(i++);
      s.push(name).pushInt(0).push(cls).newObject().setVariable();
      if (prepare) prepare(s, name);
      std::vector<std::string> args{url};
      args.insert(args.end(), extra.begin(), extra.end());
      Call(s, name, method, args);
    }
    return 0;
  };
}

INSTANTIATE_TEST_SUITE_P(
    Loads, ProgramSandboxLoadTest,
    ::testing::Values(
        LoadCase{"LoadVarsLoad", ByObject("LoadVars", "load")},
        LoadCase{"XmlLoad", ByObject("XML", "load")},
        LoadCase{"LoadVarsSendAndLoadPost", ByObject("LoadVars", "sendAndLoad", {"POST"}, true)},
        LoadCase{"LoadVarsSendAndLoadGet", ByObject("LoadVars", "sendAndLoad", {"GET"}, true)},
        LoadCase{"XmlSendAndLoad", ByObject("XML", "sendAndLoad", {}, true)},
        LoadCase{"LoadVarsSendPost", ByQuietObject("LoadVars", "send", {"_self", "POST"})},
        LoadCase{"XmlSend", ByQuietObject("XML", "send", {"_blank"})},
        LoadCase{"LoadVariablesNum", ByAction(0x80, "_level0")},
        LoadCase{"LoadVariablesNumPost", ByAction(0x82, "_level0")},
        LoadCase{"LoadVariablesIntoAClip", ByAction(0xC0, "holder")},
        LoadCase{"LoadMovieNum", ByAction(0x00, "_level1")},
        LoadCase{"LoadMovieIntoAClip", ByAction(0x40, "holder")},
        LoadCase{"MovieClipLoader", ByQuietObject("MovieClipLoader", "loadClip", {"holder"})},
        LoadCase{"SoundLoadSound", ByQuietObject("Sound", "loadSound", {"false"})},
        LoadCase{"NetStreamPlay", ByQuietObject("NetStream", "play", {},
                                                [](swfgen::Script& s, const std::string& name) {
                                                  // new NetStream(nc) after nc.connect(null)
                                                  s.push("nc").pushInt(0).push("NetConnection").newObject().setVariable();
                                                  s.pushNull().pushInt(1).getVariable("nc").push("connect").callMethod().pop();
                                                  s.push(name).getVariable("nc").pushInt(1).push("NetStream").newObject()
                                                      .setVariable();
                                                })}),
    [](const auto& info) { return std::string(info.param.name); });

// getURL of every kind of address that leaves the movie: javascript: in any
// case and form, with any target; http, file and mailto. A script that ran
// would call the shell ("debug" with "SCRIPT-RAN") and the listener.
TEST(ProgramSandboxTest, GetUrlRunsNoScriptOpensNothingAndSendsNothing) {
  Hostile h;
  const std::string js = "window.__velmiraFS('debug','SCRIPT-RAN');"
                         "var x=new XMLHttpRequest();x.open('GET','" + h.listener.url("js") + "',false);x.send();";
  swfgen::Movie m;
  auto& f = m.frame();
  DefineReport(f);
  int n = 0;
  for (const char* scheme : {"javascript:", "JavaScript:", "JAVASCRIPT:", " javascript:"}) {
    for (const char* target : {"", "_self", "_blank", "_top", "_parent", "_level5", "named"}) {
      f.getURL(std::string(scheme) + js + "//" + std::to_string(n++), target);
      // Computed, through the movie's own code: "java" + "script:..."
      f.push("java").push(std::string(scheme).substr(std::string(scheme).find('a') + 3) + js).add2().push(target)
          .getURL2(0);
      // Sending the movie's variables.
      f.push(std::string(scheme) + js).push(target).getURL2(1);
    }
  }
  for (const std::string& url : {h.listener.url("geturl"), "file://" + h.secret, std::string("mailto:pupil@example.org"),
                                 std::string("file:///etc/passwd")}) {
    for (const char* target : {"", "_self", "_blank", "named"}) {
      f.getURL(url, target);
      f.push(url).push(target).getURL2(2);  // POST
    }
  }
  EndAfter(m, 0, 48);
  m.writeFile(h.run.programDir() + "/start.swf");
  EXPECT_EQ(h.run.Run(), 0);
  for (const auto& box : h.run.Boxes()) EXPECT_EQ(box.text.find("SCRIPT-RAN"), std::string::npos);
  h.ExpectNothingReached();
}

// Relative loads of the main window's movie: files of the content load;
// the pupils' data, the program's own files, a link out and climbing do not.
TEST(ProgramSandboxTest, RelativeLoadsReachTheContentOnly) {
  // The executable and its ini file in the program folder itself.
  ProgramRunner run("program", "program");
  const std::string dir = run.programDir();
  fs::create_directories(dir + "/data/table");
  fs::create_directories(dir + "/database");
  fs::create_directories(dir + "/folders/8a");
  WriteFile(dir + "/ok.txt", "leak=CONTENT-OK");
  WriteFile(dir + "/data/table/t.txt", "leak=DATA-OK");
  WriteFile(dir + "/database/qov_db.adb", "leak=SECRET-DATABASE");
  WriteFile(dir + "/folders/8a/x.txt", "leak=SECRET-FOLDERS");
  WriteFile(run.path("secret.txt"), "leak=SECRET-OUTSIDE");
  WriteFile(run.iniPath(), "[UserSettings]\nleak=SECRET-INI\n");
  fs::create_symlink(run.path("secret.txt"), dir + "/link.txt");
  fs::create_directory_symlink(run.path(""), dir + "/up");

  struct Load {
    const char* path;
    const char* expected;  // what reaches the movie
  };
  const std::vector<Load> loads = {
      {"ok.txt", "CONTENT-OK"},
      {"./ok.txt", "CONTENT-OK"},
      {"data/table/t.txt", "DATA-OK"},
      {"data\\table\\t.txt", "DATA-OK"},
      {"database\\qov_db.adb", "undefined"},
      {"database/qov_db.adb", "undefined"},
      {"folders\\8a\\x.txt", "undefined"},
      {"data/../folders/8a/x.txt", "undefined"},
      {"link.txt", "undefined"},
      {"up/secret.txt", "undefined"},
      {"..\\secret.txt", "undefined"},
      {"../secret.txt", "undefined"},
      {"data\\..\\..\\secret.txt", "undefined"},
      {"velmira.ini", "undefined"},
      {"velmira", "undefined"},
  };
  swfgen::Movie m;
  auto& f = m.frame();
  DefineReport(f);
  for (std::size_t i = 0; i < loads.size(); ++i) {
    const std::string name = "r" + std::to_string(i);
    NewLoader(f, name, "LoadVars", loads[i].path);
    Call(f, name, "load", {loads[i].path});
  }
  EndAfter(m, static_cast<int>(loads.size()), 0);
  m.writeFile(dir + "/start.swf");
  EXPECT_EQ(run.Run(), 0);
  const auto boxes = run.Boxes();
  for (const Load& l : loads) {
    std::string got = "(no report)";
    for (const auto& b : boxes)
      if (b.text.rfind(std::string(l.path) + "=", 0) == 0) got = b.text.substr(std::strlen(l.path) + 1);
    if (std::string(l.expected) == "undefined") EXPECT_EQ(got, "undefined") << l.path;
    else EXPECT_NE(got.find(l.expected), std::string::npos) << l.path << ": " << got;
  }
  for (const auto& b : boxes) EXPECT_EQ(b.text.find("SECRET"), std::string::npos) << b.text;
}

// A command's argument of any length that the movie builds reaches the
// shell whole: the report holds every character.
struct LongCase {
  const char* name;
  const char* unit;  // UTF-8, doubled `doublings` times
  int doublings;
  std::string unitIn1251;
};
void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class ProgramLongArgumentTest : public ::testing::TestWithParam<LongCase> {};

TEST_P(ProgramLongArgumentTest, ReachesTheShellWhole) {
  ProgramRunner run;
  fs::create_directories(run.programDir() + "/folders");
  swfgen::Movie m;
  m.frame()
      .setVariable("s", GetParam().unit)
      .setVariable("i", "0")
      .label("grow")
      .getVariable("i")
      .pushInt(GetParam().doublings)
      .less2()
      .not_()
      .ifTrue("done")
      .push("s")
      .getVariable("s")
      .getVariable("s")
      .add2()
      .setVariable()
      .push("i")
      .getVariable("i")
      .increment()
      .setVariable()
      .jump("grow")
      .label("done")
      .push("FSCommand:save_test_to_html")
      .push("long.html|")
      .getVariable("s")
      .add2()
      .getURL2(0)
      .fscommand("app_exit", "0");
  m.writeFile(run.programDir() + "/start.swf");
  EXPECT_EQ(run.Run(std::chrono::seconds(120)), 0);
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{kNoDatabase,
                                                 {"message", "Результаты теста были успешно сохранены в Вашу личную папку."}}));
  std::string expected;
  for (std::size_t i = 0; i < (std::size_t{1} << GetParam().doublings); ++i) expected += GetParam().unitIn1251;
  const std::string written = ReadFile(run.programDir() + "/folders/long.html");
  EXPECT_EQ(written.size(), expected.size() + 2);
  EXPECT_TRUE(written == expected + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Arguments, ProgramLongArgumentTest,
                         ::testing::Values(LongCase{"Ascii4M", "abcd", 20, "abcd"},
                                           LongCase{"Cyrillic1M", "Жю", 19, "\xC6\xFE"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Movies that cannot hear "exit=true": the close button ends the program,
// and the remembered log-in stays as it was.
struct CloseCase {
  const char* name;
  std::function<swfgen::Bytes()> movie;
  // The engine plays what it can of the movie, so that the close may find
  // it listening (it then says "heard" and ends the program by its own
  // app_exit) or not yet loaded; either way the program ends.
  bool mayHear = false;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ProgramCloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ProgramCloseTest, TheCloseButtonEndsTheProgram) {
  ProgramRunner run;
  WriteFile(run.programDir() + "/start.swf", GetParam().movie());
  // A log-in remembered by an earlier run.
  const std::string ini = "[UserSettings]\nLastSurname=01\nLastName=02\nLastClass=03\nLastPassword=04\n";
  WriteFile(run.iniPath(), ini);
  run.Start();
  ASSERT_TRUE(run.WaitForBoxes(1));
  const auto main = desktop::WaitForWindow(run.pid(), "^Вельмира$");
  ASSERT_TRUE(main);
  desktop::Run("wmctrl -i -c " + std::to_string(*main));
  EXPECT_EQ(run.Wait(), 0);
  const std::vector<LoggedBox> heard{kNoDatabase, {"message", "heard"}};
  if (GetParam().mayHear && run.Boxes() == heard) return;  // the movie's own app_exit wrote the ini
  EXPECT_EQ(run.Boxes(), std::vector<LoggedBox>{kNoDatabase});
  EXPECT_EQ(ReadFile(run.iniPath()), ini);
}

// A movie that loops on its frames and would end the program on "exit=true".
swfgen::Movie Waiting(int version) {
  swfgen::Movie m;
  m.version(version);
  m.frame().trace("idle");
  m.waitUntilTrue("exit", [](swfgen::Script& s) { s.fscommand("app_exit", "0"); });
  return m;
}

// A frame's one look at "exit": the program ends if it is "true" already.
void EndIfExit(swfgen::Script& s, const char* say = nullptr) {
  s.getVariable("exit").push("true").equals2().not_().ifTrue("wait");
  if (say) s.fscommand("debug", say);
  s.fscommand("app_exit", "0").label("wait");
}

INSTANTIATE_TEST_SUITE_P(
    Movies, ProgramCloseTest,
    ::testing::Values(
        CloseCase{"Version4", [] { return Waiting(4).build(); }},
        CloseCase{"Version5", [] { return Waiting(5).build(); }},
        CloseCase{"ActionScript3",
                  [] {
                    swfgen::Movie m;
                    m.version(9).fileAttributes(false);
                    m.tag(69, {0x08, 0, 0, 0});  // FileAttributes: ActionScript 3
                    m.frame().stop();
                    m.frames(1);
                    return m.build();
                  }},
        CloseCase{"GarbageBody",
                  [] {
                    // A movie clip whose tags are garbage.
                    swfgen::Movie m;
                    swfgen::Bytes garbage{1, 0, 1, 0};
                    for (int i = 0; i < 600; ++i) garbage.push_back(static_cast<std::uint8_t>(0xA5 ^ (i * 37)));
                    m.tag(39, garbage);
                    EndIfExit(m.frame(), "heard");
                    return m.build();
                  },
                  true},
        CloseCase{"EndlessFirstFrame",
                  [] {
                    swfgen::Movie m;
                    m.frame().label("loop").jump("loop");
                    EndIfExit(m.frame());
                    return m.build();
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
