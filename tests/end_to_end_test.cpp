// Runs the utility as a user would, each case in a fresh directory, and checks what the user
// sees: the lines printed, the exit status, an empty standard error, and the image byte for byte.
//
// The program to run follows "--" on the command line, with any runner before it, so the same
// cases run every build:   end_to_end_test -- build/native/halmere-netcfg
//                          end_to_end_test --windows -- wine build/win32/halmere-netcfg.exe
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> program_command;
bool windows_build = false;
// The encoding of the lines: UTF-8 (Windows' code page 65001), or with --code-page=N the Windows
// ANSI code page N, which Wine gives a program whose manifest does not ask for UTF-8.
constexpr int kUtf8 = 65001;
int code_page = kUtf8;

constexpr long kBlockOffset = 0x16DE0;
constexpr long kBlockEnd = kBlockOffset + 12;
constexpr long kImageSize = 128 * 1024;
// What ends a run that hangs; long enough for a run under full-system emulation, where reading a
// 64 MiB settings file through Wine takes half a minute.
constexpr unsigned kRunSeconds = 120;
// Under emulation a Wine program takes seconds to start, and its window longer to appear.
constexpr unsigned kWindowSeconds = 120;

const char kDefaultSettings[] =
    "[NETWORK]\nGCIP=192.168.0.50\nGATEWAY=192.168.0.1\nNETMASK=255.255.255.0\n";
const std::string kDefaultBlock("\xFF\xFF\xFF\x00\xC0\xA8\x00\x01\xC0\xA8\x00\x32", 12);

const char kUnableToOpen[] = "Unable to open halmere02a.dol for update";
const char kTooShort[] = "halmere02a.dol is too short to hold the network block";
const char kUnableToWrite[] = "Unable to write network information to halmere02a.dol";
const char kInUse[] = "halmere02a.dol is in use by another program; nothing was written";
const char kReplaced[] =
    "halmere02a.dol was replaced while it was written; the file that now has its name was not "
    "changed";
const char kReplacedNotPutBack[] =
    "halmere02a.dol was replaced while it was written; the file that now has its name was not "
    "changed, but the network block of the file written may be changed";
const char kRemoved[] =
    "halmere02a.dol was removed or renamed while it was written; no file has its name now, and "
    "the file written has its old block back";
const char kRemovedNotPutBack[] =
    "halmere02a.dol was removed or renamed while it was written; no file has its name now, and "
    "the network block of the file written may be changed";
const char kNotRestored[] =
    "Unable to write network information to halmere02a.dol, nor to put back what it held: its "
    "network block may be changed";
const char kSystemDirectory[] =
    "Unable to work in C:\\windows: it belongs to the system, and holds no image";
const char kNoDirectory[] = "Unable to determine the current directory";
const char kSuccess[] = "Network information updated successfully";

std::string read_file(const std::string &path) {
  std::string contents;
  if (FILE *file = std::fopen(path.c_str(), "rb")) {
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
      contents.append(chunk, got);
    }
    std::fclose(file);
  }
  return contents;
}

void write_file(const std::string &path, const std::string &contents) {
  FILE *file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(contents.data(), 1, contents.size(), file);
  ASSERT_EQ(std::fclose(file), 0);
}

// By a directory's descriptor, for directories whose paths are too long to open files by.
void write_file_at(int directory, const char *name, const std::string &contents) {
  int out = openat(directory, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0) << name;
  ASSERT_EQ(write(out, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  close(out);
}

std::string read_file_at(int directory, const char *name) {
  std::string contents(1 << 20, '\0');
  int in = openat(directory, name, O_RDONLY);
  ssize_t got = in < 0 ? 0 : read(in, contents.data(), contents.size());
  contents.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
  close(in);
  return contents;
}

// strace slows down or fails the system calls of the Linux program, also one run by QEMU's
// user-mode emulator, whose calls are the program's; and those that Wine makes for a Windows
// program in its threads, which it follows there (Wine's server opens files for it, unseen). A
// sanitizer build's leak check cannot work under it.
std::vector<std::string> strace_command(const std::vector<std::string> &options) {
  std::vector<std::string> command = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq"};
  if (windows_build) {
    command.push_back("-f");
  }
  command.insert(command.end(), options.begin(), options.end());
  command.insert(command.end(), program_command.begin(), program_command.end());
  return command;
}

// Empty where strace can trace a program here; elsewhere why not, in its words: on a machine that
// QEMU's user-mode emulator runs, which gives no ptrace, strace itself cannot start one.
const std::string &strace_unavailable() {
  static const std::string reason = [] {
    std::string words;
    FILE *output = popen("strace -qq -o /dev/null true 2>&1", "r");
    char chunk[256];
    while (output && std::fgets(chunk, sizeof chunk, output)) {
      words += words.empty() ? chunk : "";
    }
    int status = output ? pclose(output) : -1;
    words = words.substr(0, words.find('\n'));
    return status == 0 ? std::string() : "strace cannot trace a program here: " + words;
  }();
  return reason;
}

// How the kernel shows a process asleep in nanosleep(), as the program sleeps between its tries:
// the number of the system call that the C library's nanosleep makes. It differs by
// architecture, and under QEMU's user-mode emulator it is that of the machine's own call, so it
// is read off a child of this test asleep, which the test's C library and any emulator put to
// sleep as they put the program.
const std::string &sleeping_call() {
  static const std::string number = [] {
    pid_t child = fork();
    if (child == 0) {
      timespec hour{3600, 0};
      nanosleep(&hour, nullptr);
      _exit(0);
    }
    const std::string process = "/proc/" + std::to_string(child);
    std::string call, previous;
    for (int attempt = 0; attempt < 4000 && call.empty(); ++attempt, usleep(5000)) {
      std::string stat = read_file(process + "/stat"), now = read_file(process + "/syscall");
      std::size_t state = stat.rfind(") ");
      now = now.substr(0, now.find(' ') + 1);
      if (state != std::string::npos && stat[state + 2] == 'S' && now == previous &&
          std::isdigit(static_cast<unsigned char>(now[0]))) {
        call = now;
      }
      previous = now;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return call;
  }();
  return number;
}

// A pattern in which every byte differs from its neighbours, so a write in the wrong place shows.
std::string image_bytes(long size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (long i = 0; i < size; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  }
  return bytes;
}

// Compares images by length and first differing offset, rather than printing them whole.
testing::AssertionResult same_image(const std::string &actual, const std::string &expected) {
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure()
           << "length " << actual.size() << ", expected " << expected.size();
  }
  auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin());
  if (difference.first != actual.end()) {
    return testing::AssertionFailure()
           << "differs at offset " << (difference.first - actual.begin());
  }
  return testing::AssertionSuccess();
}

std::string settings(const std::string &gcip, const std::string &gateway,
                     const std::string &netmask) {
  return "[NETWORK]\nGCIP=" + gcip + "\nGATEWAY=" + gateway + "\nNETMASK=" + netmask + "\n";
}

// A Unix socket bound at `path`, which no program can open as a file; close the result after.
int bind_socket(const std::string &path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0) << path;
  return fd;
}

// A lease that the test itself holds on a file, as Samba's kernel oplocks take one for a Windows
// client that has the file open: an open that conflicts with it (any open for a write lease, one
// for writing for a read lease) asks the holder, by SIGIO, to let go. `answers`: it lets go, as a
// client answering its oplock break does. Close the result to end the lease.
int lease_held = -1;
int hold_lease(const std::string &path, int type, bool answers) {
  struct sigaction on_break = {};
  on_break.sa_handler = answers ? [](int) { fcntl(lease_held, F_SETLEASE, F_UNLCK); } : [](int) {};
  on_break.sa_flags = SA_RESTART;  // the test waits for a run meanwhile
  sigaction(SIGIO, &on_break, nullptr);
  lease_held = open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  EXPECT_EQ(fcntl(lease_held, F_SETLEASE, type), 0) << path << ": " << std::strerror(errno);
  return lease_held;
}

// Removes a tree by descriptors, so that trees deeper than PATH_MAX go too.
void remove_tree(int parent, const char *name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    fchmod(fd, 0700);
    DIR *dir = fdopendir(fd);
    while (dirent *entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        remove_tree(fd, entry->d_name);
      }
    }
    closedir(dir);
    unlinkat(parent, name, AT_REMOVEDIR);
  } else {
    unlinkat(parent, name, 0);
  }
}

// What a directory holds: each entry's name with its size, contents' hash and mode, or its kind.
std::map<std::string, std::string> snapshot(const std::string &path) {
  std::map<std::string, std::string> entries;
  DIR *dir = opendir(path.c_str());
  while (dirent *entry = dir ? readdir(dir) : nullptr) {
    std::string name = entry->d_name, full = path + "/" + name;
    struct stat status;
    if (name == "." || name == ".." || lstat(full.c_str(), &status) != 0) {
      continue;
    }
    char target[256] = {};
    if (S_ISLNK(status.st_mode) && readlink(full.c_str(), target, sizeof target - 1) >= 0) {
      entries[name] = std::string("link to ") + target;
    } else if (S_ISDIR(status.st_mode)) {
      entries[name] = "directory";
    } else if (S_ISFIFO(status.st_mode)) {
      entries[name] = "named pipe";
    } else if (S_ISCHR(status.st_mode)) {
      entries[name] = "device";  // which a read would open
    } else {
      std::string contents = read_file(full);
      entries[name] = std::to_string(contents.size()) + " bytes, hash " +
                      std::to_string(std::hash<std::string>{}(contents)) + ", mode " +
                      std::to_string(status.st_mode & 07777);
    }
  }
  if (dir) {
    closedir(dir);
  }
  return entries;
}

std::string time_text(const timespec &time) {
  return std::to_string(time.tv_sec) + " s " + std::to_string(time.tv_nsec) + " ns";
}

// A system call as strace logs it, numbered among the calls of its name, as strace counts them
// for an injection's `when`.
struct Call {
  std::string name;
  int number;
  std::string line;
};

std::vector<Call> calls_in(const std::string &log) {
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = log.substr(start, end - start);
    if (std::isalpha(static_cast<unsigned char>(line[0]))) {
      std::string name = line.substr(0, line.find('('));
      calls.push_back({name, ++counts[name], line});
    }
  }
  return calls;
}

// When a file was last written (st_mtim), or its status last changed (st_ctim, which no program
// can set back), to the nanosecond.
std::string file_time(const std::string &path, bool status_change = false) {
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) {
    return "none";
  }
  return time_text(status_change ? status.st_ctim : status.st_mtim);
}

// A modification time to give a file, as utimensat(2) takes it, in Windows' steps of 100 ns.
const timespec kTimeIn2020[2] = {{0, UTIME_OMIT}, {1577836800, 123456700}};

// Watches `path` for opens by any program; `opened` then tells whether there was one since.
int watch_opens(const std::string &path) {
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0) << path;
  return watch;
}

bool opened(int watch) {
  alignas(inotify_event) char events[4096];
  bool any = read(watch, events, sizeof events) > 0;
  close(watch);
  return any;
}

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/netcfg-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    work_ = root_ + "/work";
    command_ = program_command;
    ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
  }

  void TearDown() override {
    for (const auto &[command, input] : inputs_) {
      close(input);
    }
    remove_tree(AT_FDCWD, root_.c_str());
  }

  // Runs the program in `directory`; `prepare` runs in the child just before it starts, `during`
  // in the test while it runs. A run that hangs is ended by SIGALRM.
  RunResult run(const std::function<void()> &prepare = {}, const std::string &directory = "",
                const std::vector<std::string> &arguments = {},
                const std::function<void()> &during = {}) {
    // Named apart, so that a run may start another while it runs.
    std::string out_path = root_ + "/stdout" + std::to_string(++runs_);
    std::string err_path = root_ + "/stderr" + std::to_string(runs_);
    std::string where = directory.empty() ? work_ : directory;
    pid_t child = fork();
    if (child == 0) {
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(where.c_str()) != 0) {
        _exit(126);
      }
      setenv("PWD", where.c_str(), 1);  // as a shell sets it, and Wine reads it
      alarm(run_seconds_);
      if (prepare) {
        prepare();
      }
      std::vector<char *> argv;
      for (const std::string &word : command_) {
        argv.push_back(const_cast<char *>(word.c_str()));
      }
      for (const std::string &word : arguments) {
        argv.push_back(const_cast<char *>(word.c_str()));
      }
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    running_ = {child, out_path};
    if (during) {
      during();
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                     read_file(out_path), read_file(err_path)};
    // What strace says of a relative path given to -P is its own, not the program's.
    if (result.err.rfind("strace: Requested path", 0) == 0) {
      result.err.erase(0, result.err.find('\n') + 1);
    }
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return result;
  }

  // Waits until the running program has the file at `path` open for writing: not the test before
  // it started the program, whose copy of the test's descriptors holds it only for reading. (Its
  // executable tells nothing under QEMU's user-mode emulator, which runs both.)
  void wait_until_running_program_opens(const std::string &path) const {
    struct stat wanted = {};
    ASSERT_EQ(stat(path.c_str(), &wanted), 0);
    const std::string process = "/proc/" + std::to_string(running_.child);
    for (int attempt = 0; attempt < 4000; ++attempt, usleep(5000)) {
      DIR *dir = opendir((process + "/fd").c_str());
      while (dirent *entry = dir ? readdir(dir) : nullptr) {
        struct stat open_file = {};
        std::string info = read_file(process + "/fdinfo/" + entry->d_name);
        std::size_t flags = info.find("flags:");
        if (stat((process + "/fd/" + entry->d_name).c_str(), &open_file) == 0 &&
            open_file.st_dev == wanted.st_dev && open_file.st_ino == wanted.st_ino &&
            flags != std::string::npos &&
            (std::strtoul(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY) {
          closedir(dir);
          return;
        }
      }
      if (dir) {
        closedir(dir);
      }
    }
    ADD_FAILURE() << "the program never opened " << path;
  }

  // Returns once `text` stands in the file at `path`, as strace writes a call that it delays
  // before the delay, or once the run in progress has ended.
  void wait_until_written(const std::string &path, const std::string &text) const {
    const std::string process = "/proc/" + std::to_string(running_.child);
    while (read_file(path).find(text) == std::string::npos) {
      std::string stat = read_file(process + "/stat");
      std::size_t state = stat.rfind(") ");
      if (state == std::string::npos || stat[state + 2] == 'Z') {
        ADD_FAILURE() << "the run ended before it wrote \"" << text << "\" to " << path;
        return;
      }
      usleep(1000);
    }
  }

  // A path as the program shows it: under Wine, on the drive for the whole file system.
  static std::string shown_path(std::string path) {
    if (windows_build) {
      for (char &c : path) {
        c = c == '/' ? '\\' : c;
      }
      path = "Z:" + path;
    }
    return path;
  }

  static std::string shown_settings_path(const std::string &directory) {
    return shown_path(directory + "/halmere02.ini");
  }

  // Runs a command beside the program's run, such as a helper or an X client, in the test's
  // directory.
  RunResult run_beside(const std::vector<std::string> &command) {
    std::vector<std::string> program = command_;
    command_ = command;
    RunResult result = run();
    command_ = program;
    return result;
  }

  // Starts a command beside the runs, in the test's directory, and returns once it has written
  // its first line (that it holds a file, or has begun) or ended. Its input is a pipe from the
  // test, which `let_go` closes.
  pid_t start_beside(const std::vector<std::string> &command) {
    int ready[2], input[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);  // no run may keep it open
    pid_t child = fork();
    if (child == 0) {
      if (dup2(ready[1], 1) < 0 || dup2(input[0], 0) < 0 || chdir(work_.c_str()) != 0) {
        _exit(126);
      }
      alarm(kRunSeconds);
      std::vector<char *> argv;
      for (const std::string &word : command) {
        argv.push_back(const_cast<char *>(word.c_str()));
      }
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(ready[1]);
    close(input[0]);
    inputs_[child] = input[1];
    char first;
    (void)!read(ready[0], &first, 1);
    close(ready[0]);
    return child;
  }

  // Ends the input of a command started beside the runs, which a holder takes as the moment to
  // let go, and waits for its end.
  void let_go(pid_t command) {
    close(inputs_[command]);
    inputs_.erase(command);
    waitpid(command, nullptr, 0);
  }

  // A command that holds `name` for writing, as another program would, until let go.
  pid_t hold(const std::string &name) {
    return start_beside(windows_build ? windows_helper("windows_helper.exe", {"hold", name})
                                      : std::vector<std::string>{"flock", "-o", name, "sh", "-c",
                                                                 "echo held; exec cat >/dev/null"});
  }

  // Returns once the run in progress has tried the image that another program holds, found it
  // held and is waiting for it, or has ended; so the wait is seen however slowly the machine
  // runs. The Windows program opens the image anew at each attempt, and while it is held the
  // attempt is closed again at once; the Linux program keeps it open and sleeps between
  // attempts at its lock, and nowhere else. `opens`: an inotify descriptor watching the image,
  // made once the holder held it.
  void wait_until_turned_away(int opens) {
    const std::string process = "/proc/" + std::to_string(running_.child);
    for (;;) {
      std::string stat = read_file(process + "/stat");
      std::size_t state = stat.rfind(") ");
      if (state == std::string::npos || stat[state + 2] == 'Z') {
        return;
      }
      if (windows_build) {
        pollfd ready{opens, POLLIN, 0};
        alignas(inotify_event) char events[4096];
        if (poll(&ready, 1, 100) == 1 && read(opens, events, sizeof events) > 0) {
          return;  // only a closed attempt is watched for
        }
        continue;
      }
      if (read_file(process + "/syscall").rfind(sleeping_call(), 0) == 0) {
        return;
      }
      usleep(1000);
    }
  }

  // A Windows helper program (see windows_helper.cpp), run under the program's Wine.
  static std::vector<std::string> windows_helper(const std::string &name,
                                                 std::initializer_list<std::string> arguments) {
    const char *helpers = std::getenv("NETCFG_E2E_WINDOWS_HELPERS");
    std::vector<std::string> command = {program_command.front(),
                                        std::string(helpers ? helpers : ".") + "/" + name};
    command.insert(command.end(), arguments);
    return command;
  }

  // Makes the next runs those of an unprivileged user, for whom file modes count (root may open
  // any file), from a copy of the program that user can reach wherever the build is. Returns
  // what the run must do in the child first.
  std::function<void()> unprivileged() {
    const passwd *nobody = getpwnam("nobody");
    if (geteuid() == 0) {
      EXPECT_NE(nobody, nullptr);
      EXPECT_EQ(chmod(root_.c_str(), 0755), 0);
      std::string copy = root_ + "/program";
      write_file(copy, read_file(command_.back()));
      EXPECT_EQ(chmod(copy.c_str(), 0755), 0);
      command_.back() = copy;
    }
    const char *prefix = std::getenv("NETCFG_E2E_UNPRIVILEGED_WINEPREFIX");
    return [nobody, prefix] {
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                             setuid(nobody->pw_uid) != 0)) {
        _exit(125);
      }
      if (prefix) {
        setenv("WINEPREFIX", prefix, 1);
      }
    };
  }

  std::string settings_path() const {
    return shown_settings_path(work_);
  }

  // What the console shows for a run that ends with `outcome`.
  static std::string screen(const std::string &outcome) {
    std::string text;
    const char *line_end = windows_build ? "\r\n" : "\n";
    for (const std::string &line : {std::string("halmere Network Configuration Utility"),
                                    std::string("Version 0.2a"), std::string(), outcome}) {
      text += line + line_end;
    }
    return text;
  }

  // What a terminal wide enough for every line shows of a run in `directory`: Wine makes it the
  // program's console. Line ends differ by the terminal's settings, and Wine hides the cursor
  // while it writes.
  std::string run_on_terminal(const std::string &directory) {
    std::string shell_command = "stty cols 300;";
    for (const std::string &word : program_command) {
      shell_command += " '" + word + "'";
    }
    command_ = {"script", "-qec", shell_command, "/dev/null"};
    std::string shown = run({}, directory).out;
    command_ = program_command;
    return without_terminal_noise(shown);
  }

  static std::string without_terminal_noise(std::string text) {
    for (const char *noise : {"\r", "\x1B[?25l", "\x1B[?25h"}) {
      for (std::size_t at; (at = text.find(noise)) != std::string::npos;) {
        text.erase(at, std::strlen(noise));
      }
    }
    return text;
  }

  static void expect_outcome(const RunResult &result, int status, const std::string &outcome) {
    EXPECT_EQ(result.out, screen(outcome));
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.err, "");
  }

  void write_settings(const std::string &contents, const std::string &directory = "") {
    write_file((directory.empty() ? work_ : directory) + "/halmere02.ini", contents);
  }

  std::string image_path(const std::string &directory = "") const {
    return (directory.empty() ? work_ : directory) + "/halmere02a.dol";
  }

  void write_image(long size = kImageSize, const std::string &directory = "") {
    write_file(image_path(directory), image_bytes(size));
  }

  // Runs the program on the default image and expects success; returns the network block.
  std::string block_written(const std::string &settings_text) {
    write_settings(settings_text);
    write_image();
    RunResult result = run();
    expect_outcome(result, 0, kSuccess);
    return read_file(image_path()).substr(kBlockOffset, 12);
  }

  // Runs the program and expects it to fail without changing anything in the directory.
  void expect_failure_changes_nothing(const std::string &outcome,
                                      const std::function<void()> &prepare = {}) {
    auto before = snapshot(work_);
    expect_outcome(run(prepare), 1, outcome);
    EXPECT_EQ(snapshot(work_), before) << "the directory changed";
  }

  std::string root_;
  std::string work_;
  std::vector<std::string> command_;
  unsigned run_seconds_ = kRunSeconds;
  int runs_ = 0;
  // The run under way, for `during` to look at before it starts runs of its own.
  struct {
    pid_t child = 0;
    std::string out_path;
  } running_;
  std::map<pid_t, int> inputs_;  // of the commands started beside the runs
};

// Whether `condition` comes to hold within `seconds`, asked again every half second.
bool eventually(unsigned seconds, const std::function<bool()> &condition) {
  const std::time_t deadline = std::time(nullptr) + seconds;
  while (!condition()) {
    if (std::time(nullptr) >= deadline) {
      return false;
    }
    usleep(500000);
  }
  return true;
}

std::string missing(const std::string &key, const std::string &path) {
  return "Unable to locate " + key + " in " + path;
}

std::string invalid(const std::string &text, const std::string &key, const std::string &path) {
  return "Invalid address \"" + text + "\" for " + key + " in " + path;
}

TEST_F(EndToEnd, WritesTheThreeAddressesIntoTheBlockAndNothingElse) {
  write_settings(kDefaultSettings);
  write_image();
  expect_outcome(run(), 0, kSuccess);
  std::string expected = image_bytes(kImageSize).replace(kBlockOffset, 12, kDefaultBlock);
  EXPECT_TRUE(same_image(read_file(image_path()), expected));

  // Again, with arguments, which are ignored: the same lines and the same image.
  expect_outcome(run({}, "", {"--help", "-v", "x"}), 0, kSuccess);
  EXPECT_TRUE(same_image(read_file(image_path()), expected));

  // With output to a pipe nobody reads, the status still tells what became of the image.
  write_image();
  RunResult unread = run([] {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0 || dup2(pipe_ends[1], 1) < 0) {
      _exit(126);
    }
    close(pipe_ends[0]);
  });
  EXPECT_EQ(unread.status, 0);
  EXPECT_EQ(unread.err, "");
  EXPECT_TRUE(same_image(read_file(image_path()), expected));
}

TEST_F(EndToEnd, AnImageEndingWithTheBlockIsLongEnough) {
  write_settings(kDefaultSettings);
  write_image(kBlockEnd);
  expect_outcome(run(), 0, kSuccess);
  EXPECT_TRUE(same_image(read_file(image_path()),
                         image_bytes(kBlockEnd).replace(kBlockOffset, 12, kDefaultBlock)));
  // One of 3 GiB, past what 32-bit file offsets reach, is an image like any other: a 32-bit
  // build writes its block and leaves its length.
  write_image();
  const off_t huge = 3LL << 30;
  ASSERT_EQ(truncate(image_path().c_str(), huge), 0);
  expect_outcome(run(), 0, kSuccess);
  struct stat status = {};
  ASSERT_EQ(stat(image_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_size, huge);
  std::string start(kImageSize, '\0');
  int image = open(image_path().c_str(), O_RDONLY);
  EXPECT_EQ(pread(image, start.data(), start.size(), 0), kImageSize);
  close(image);
  EXPECT_TRUE(same_image(start, image_bytes(kImageSize).replace(kBlockOffset, 12, kDefaultBlock)));
}

// The table that every program must agree on: the Linux and Windows programs here, the page in
// its own tests.
TEST_F(EndToEnd, AddressTextsAreReadAsTheSocketsLibraryReadsThem) {
  std::FILE *table = std::fopen(NETCFG_ADDRESS_TEXTS, "r");
  ASSERT_NE(table, nullptr) << NETCFG_ADDRESS_TEXTS;
  const std::string path = settings_path();
  int rows = 0;
  for (char line[256]; std::fgets(line, sizeof line, table);) {
    std::string row(line, std::strcspn(line, "\n"));
    if (row.empty() || row[0] == '#') {
      continue;
    }
    std::size_t tab = row.find('\t');
    std::string text, expected = row.substr(tab + 1);
    for (std::size_t i = 0; i < tab; ++i) {
      if (row[i] != '\\') {
        text += row[i];
      } else if (row[++i] == 'x') {
        text += static_cast<char>(std::stoi(row.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        text += row[i] == 't' ? '\t' : '\f';
      }
    }
    SCOPED_TRACE("GCIP=" + text);
    write_settings(settings(text, "10.0.0.1", "255.0.0.0"));
    write_image();
    RunResult result = run();
    if (expected == "refused") {
      EXPECT_EQ(result.status, 1);
      // As the value is shown: cut at 19 characters, its controls escaped.
      std::string outcome = result.out.substr(screen("").size() - (windows_build ? 2 : 1));
      EXPECT_EQ(outcome.rfind("Invalid address \"", 0), 0u) << outcome;
      EXPECT_NE(outcome.find("\" for GCIP in " + path), std::string::npos) << outcome;
      EXPECT_TRUE(same_image(read_file(image_path()), image_bytes(kImageSize)));
    } else {
      expect_outcome(result, 0, kSuccess);
      std::string own = read_file(image_path()).substr(kBlockOffset + 8, 4);
      char octets[9];
      std::snprintf(octets, sizeof octets, "%02X%02X%02X%02X", own[0] & 0xFF, own[1] & 0xFF,
                    own[2] & 0xFF, own[3] & 0xFF);
      EXPECT_EQ(octets, expected);
    }
    ++rows;
  }
  std::fclose(table);
  EXPECT_GT(rows, 50);
}

// Each way a value can be unusable, for each key in turn, the other two being good.
TEST_F(EndToEnd, EveryUnusableValueIsNamedWithItsKeyAndNothingIsTouched) {
  write_image();
  const std::string path = settings_path();
  const char *const good[] = {"192.168.0.50", "192.168.0.1", "255.255.255.0"};
  const char *const keys[] = {"GCIP", "GATEWAY", "NETMASK"};
  struct Unusable {
    const char *value;  // nullptr: the key is absent
    const char *shown;  // the text in the message; nullptr: reported as missing
  };
  const Unusable unusable[] = {
      {nullptr, nullptr},
      {"", nullptr},
      {" \t\v ", nullptr},
      {"\"\"", nullptr},
      {"\"  \"", "  "},
      {"router.local", "router.local"},
      {"192.168.0.256", "192.168.0.256"},
      {"255.255.255.0.", "255.255.255.0."},
      {"'192.168.0.50", "'192.168.0.50"},
      {"-1.2.3.4", "-1.2.3.4"},
      {"10.0.0.1.2.3.4.5.6.7.8", "10.0.0.1.2.3.4.5.6."},  // as read: cut at 19 characters
      {"4294967296", "4294967296"},
      {"0x1ffffffff", "0x1ffffffff"},
      {"255.255.255.0x100", "255.255.255.0x100"},
      // Control characters are shown escaped, so that they cannot rewrite the terminal.
      {"1\x1B[2K\x1B[1G\x1B[8m\x7F", "1\\x1B[2K\\x1B[1G\\x1B[8m\\x7F"},
      {"1\xC2\x9B"
       "2J\xC3\xA9",
       "1\\xC2\\x9B2J\xC3\xA9"},  // C1, in UTF-8
  };
  for (int k = 0; k < 3; ++k) {
    for (const Unusable &bad : unusable) {
      std::string contents = "[NETWORK]\n";
      for (int other = 0; other < 3; ++other) {
        const char *value = other == k ? bad.value : good[other];
        contents += value ? std::string(keys[other]) + "=" + value + "\n" : "";
      }
      SCOPED_TRACE(contents);
      write_settings(contents);
      expect_failure_changes_nothing(bad.shown ? invalid(bad.shown, keys[k], path)
                                               : missing(keys[k], path));
    }
  }
}

TEST_F(EndToEnd, TheFirstProblemInLookupOrderIsTheOneReported) {
  write_image();
  const std::string path = settings_path();
  const std::pair<std::string, std::string> cases[] = {
      {"[NETWORK]\n", missing("GCIP", path)},
      {"[NETWORK]\nNETMASK=x\nGCIP=y\n", missing("GATEWAY", path)},
      {"[NETWORK]\nGCIP=router.local\nGATEWAY=192.168.0.1\n", missing("NETMASK", path)},
      {settings("x", "192.168.0.1", "y"), invalid("x", "GCIP", path)},
      {settings("192.168.0.50", "x", "y"), invalid("x", "GATEWAY", path)},
  };
  for (const auto &[contents, outcome] : cases) {
    write_settings(contents);
    expect_failure_changes_nothing(outcome);
  }
}

TEST_F(EndToEnd, ASettingsFileWithoutTheSettingsIsReportedAsSuch) {
  write_image();
  const std::string path = settings_path();
  expect_failure_changes_nothing(missing("GCIP", path));  // no settings file at all
  const std::string files[] = {
      "",
      "[OTHER]\nGCIP=1.2.3.4\nGATEWAY=1.2.3.4\nNETMASK=1.2.3.4\n",
      "\x01\xFF\xFE\x00junk\x00\r\x7F\x80[NETWORK"s,
      "[NET\0WORK]\n"s + (kDefaultSettings + 10),
  };
  for (const std::string &contents : files) {
    write_settings(contents);
    expect_failure_changes_nothing(missing("GCIP", path));
  }
  // What is no regular file is no settings file, and is not waited for nor read without end.
  const std::string settings_file = work_ + "/halmere02.ini";
  unlink(settings_file.c_str());
  ASSERT_EQ(mkdir(settings_file.c_str(), 0755), 0);
  expect_failure_changes_nothing(missing("GCIP", path));
  rmdir(settings_file.c_str());
  ASSERT_EQ(mkfifo(settings_file.c_str(), 0644), 0);
  int opens = watch_opens(settings_file);
  expect_failure_changes_nothing(missing("GCIP", path));
  EXPECT_FALSE(opened(opens)) << "the pipe was opened";
  for (const char *device : {"/dev/zero", "/dev/urandom"}) {
    unlink(settings_file.c_str());
    ASSERT_EQ(symlink(device, settings_file.c_str()), 0);
    expect_failure_changes_nothing(missing("GCIP", path));
  }
  unlink(settings_file.c_str());
  int socket = bind_socket(settings_file);
  expect_failure_changes_nothing(missing("GCIP", path));
  close(socket);

  // One that is there but cannot be read says why, in the system's words.
  unlink(settings_file.c_str());
  write_settings(kDefaultSettings);
  ASSERT_EQ(chmod(settings_file.c_str(), 0), 0);
  const std::string denied = windows_build ? "Access denied." : "Permission denied";
  const auto as_nobody = unprivileged();
  expect_failure_changes_nothing("Unable to read " + path + ": " + denied, as_nobody);
  // A link is a file, whatever it leads to: one to that file, or round in a circle, says why.
  const std::string target = work_ + "/target.ini";
  ASSERT_EQ(rename(settings_file.c_str(), target.c_str()), 0);
  ASSERT_EQ(symlink("target.ini", settings_file.c_str()), 0);
  expect_failure_changes_nothing("Unable to read " + path + ": " + denied, as_nobody);
  unlink(settings_file.c_str());
  ASSERT_EQ(symlink("halmere02.ini", settings_file.c_str()), 0);
  expect_failure_changes_nothing(
      "Unable to read " + path + ": " +
      (windows_build ? "The filename cannot be resolved." : "Too many levels of symbolic links"));
  // One that opens but whose read fails, as on a failing disk: the memory of the process that
  // opens it, which any user may read and whose first page is never mapped. Windows' own lookup
  // would take it for a file without the keys; Wine words the I/O error as a device that is not
  // ready.
  unlink(settings_file.c_str());
  ASSERT_EQ(symlink("/proc/self/mem", settings_file.c_str()), 0);
  expect_failure_changes_nothing("Unable to read " + path + ": " +
                                 (windows_build ? "Not ready." : "Input/output error"));
  unlink(settings_file.c_str());
  ASSERT_EQ(rename(target.c_str(), settings_file.c_str()), 0);
  ASSERT_EQ(chmod(settings_file.c_str(), 0644), 0);
  if (windows_build) {
    // Another Windows program keeps it open for writing for longer than the program waits.
    pid_t holder = hold("halmere02.ini");
    expect_failure_changes_nothing("Unable to read " + path + ": another program kept it in use");
    let_go(holder);
    return;  // what follows fails Wine's own calls
  }
  // Under another program's lease: waited for while it lets go in time, in use while it does
  // not. (The directory is not compared: reading the file would wait for the lease too.)
  int lease = hold_lease(settings_file, F_WRLCK, true);
  expect_outcome(run(), 0, kSuccess);
  close(lease);
  write_image();
  lease = hold_lease(settings_file, F_WRLCK, false);
  expect_outcome(run(), 1, "Unable to read " + path + ": another program kept it in use");
  close(lease);
  EXPECT_TRUE(same_image(read_file(image_path()), image_bytes(kImageSize)));
  if (!strace_unavailable().empty()) {
    GTEST_SKIP() << strace_unavailable();
  }
  const std::pair<const char *, const char *> faults[] = {
      {"inject=openat:error=EMFILE", "Too many open files"},
      {"inject=read:error=EIO", "Input/output error"}};
  for (const auto &[fault, reason] : faults) {
    command_ = strace_command({"-o", "/dev/null", "-P", "halmere02.ini", "-e", fault});
    expect_failure_changes_nothing("Unable to read " + path + ": " + reason);
  }
  // It is read to its end, so that a read that fails after the keys fails the run too.
  write_settings(kDefaultSettings + (";" + std::string(200000, '-') + "\n"));
  command_ = strace_command(
      {"-o", "/dev/null", "-P", "halmere02.ini", "-e", "inject=read:error=EIO:when=2"});
  expect_failure_changes_nothing("Unable to read " + path + ": Input/output error");
}

// A settings file replaced while the program reads it, as editors and deployment tools replace
// files: by renaming a new one over it.
TEST_F(EndToEnd, TheThreeAddressesComeFromOneVersionOfTheSettings) {
  const std::string old_settings = settings("10.0.0.1", "10.0.0.2", "255.0.0.0");
  const std::string new_settings = settings("10.9.0.1", "10.9.0.2", "255.255.0.0");
  const std::string old_block("\xFF\x00\x00\x00\x0A\x00\x00\x02\x0A\x00\x00\x01", 12);
  const std::string new_block("\xFF\xFF\x00\x00\x0A\x09\x00\x02\x0A\x09\x00\x01", 12);
  const std::string settings_file = work_ + "/halmere02.ini", next = root_ + "/next.ini";

  // Replaced again and again for as long as the program runs: the Linux program reads one
  // version through one open, the Windows one finds no version that holds still.
  write_settings(old_settings);
  write_image();
  pid_t replacer = fork();
  if (replacer == 0) {
    alarm(kRunSeconds);
    for (unsigned i = 0;; ++i) {
      write_file(next, i % 2 ? old_settings : new_settings);
      rename(next.c_str(), settings_file.c_str());
    }
  }
  RunResult result = run();
  kill(replacer, SIGKILL);
  waitpid(replacer, nullptr, 0);
  // Windows refuses a file that changed under every attempt, unless an attempt found it still
  // (the replacer may not run at all while the machine is busy); either way, never a mixture.
  if (windows_build && result.status == 1) {
    expect_outcome(result, 1,
                   "Unable to read " + settings_path() + ": it kept changing while it was read");
    EXPECT_TRUE(same_image(read_file(image_path()), image_bytes(kImageSize)));
  } else {
    expect_outcome(result, 0, kSuccess);
    std::string block = read_file(image_path()).substr(kBlockOffset, 12);
    EXPECT_TRUE(block == old_block || block == new_block) << testing::PrintToString(block);
  }
  if (windows_build) {
    // A Windows program rewriting it in place, with the same size and the same last-write time,
    // is kept out while the program reads: each run reads one version.
    const std::string same_size = settings("10.9.0.1", "10.9.0.2", "255.0.0.0");
    const std::string same_size_block("\xFF\x00\x00\x00\x0A\x09\x00\x02\x0A\x09\x00\x01", 12);
    write_file(work_ + "/version-a", old_settings);
    write_file(work_ + "/version-b", same_size);
    pid_t writer = start_beside(
        windows_helper("windows_helper.exe", {"rewrite", "10000", "version-a", "version-b"}));
    for (int attempt = 0; attempt < 20; ++attempt) {
      write_image();
      expect_outcome(run(), 0, kSuccess);
      std::string block = read_file(image_path()).substr(kBlockOffset, 12);
      EXPECT_TRUE(block == old_block || block == same_size_block) << testing::PrintToString(block);
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    return;  // what follows needs strace, which cannot see into Wine's reads
  }

  // The directory renamed, and another put at its old path, after the program named it and before
  // it opened the settings, held up by a lease: the line names the file that was read.
  const std::string moved = root_ + "/moved";
  write_settings(settings("10.0.0.1", "gw.lan", "255.0.0.0"));
  int lease = hold_lease(settings_file, F_WRLCK, false);
  result = run({}, "", {}, [&] {
    for (int wait = 0; wait < 20000 && fcntl(lease, F_GETLEASE) == F_WRLCK; ++wait) {
      usleep(1000);  // until the program's open breaks the lease
    }
    ASSERT_EQ(rename(work_.c_str(), moved.c_str()), 0);
    ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
    write_settings(old_settings);
    fcntl(lease, F_SETLEASE, F_UNLCK);
  });
  close(lease);
  expect_outcome(result, 1, invalid("gw.lan", "GATEWAY", moved + "/halmere02.ini"));

  // Replaced once, while each read is slowed down so that the replacement falls among them.
  if (!strace_unavailable().empty()) {
    GTEST_SKIP() << strace_unavailable();
  }
  write_settings(old_settings);
  write_file(next, new_settings);
  write_image();
  command_ = strace_command({"-o", "/dev/null", "-e", "inject=read:delay_exit=300000"});
  result = run({}, "", {}, [&] {
    usleep(150000);
    rename(next.c_str(), settings_file.c_str());
  });
  expect_outcome(result, 0, kSuccess);
  std::string block = read_file(image_path()).substr(kBlockOffset, 12);
  EXPECT_TRUE(block == old_block || block == new_block) << testing::PrintToString(block);
}

TEST_F(EndToEnd, SettingsFilesOfAnySizeAreRead) {
  const std::string mebibyte(1 << 20, 'x');
  std::string huge;
  for (int host = 0; huge.size() < (64u << 20) - 200; ++host) {
    huge +=
        "[HOST" + std::to_string(host) + "]\r\nGCIP=10.0.0.1\r\n; spare\r\nNETMASK=255.0.0.0\r\n";
  }
  const std::string files[] = {
      huge + kDefaultSettings,
      ";" + mebibyte + "\n" + kDefaultSettings + "LONG=" + mebibyte + "\n",
      "[NETWORK]\nGCIP=192.168.0.50\0.7\nGATEWAY=192.168.0.1\0\nNETMASK=255.255.255.0\n"s,
  };
  for (const std::string &contents : files) {
    EXPECT_EQ(block_written(contents), kDefaultBlock);
  }
  // One of 3 GiB, past what 32-bit file offsets reach, the section at its start. (Windows' own
  // lookup reads a file whole into memory, which a 32-bit program cannot hold.)
  if (!windows_build) {
    write_settings(kDefaultSettings);
    ASSERT_EQ(truncate((work_ + "/halmere02.ini").c_str(), 3LL << 30), 0);
    write_image();
    expect_outcome(run(), 0, kSuccess);
    EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  }
}

TEST_F(EndToEnd, AnImageThatCannotBeOpenedIsNeitherCreatedNorChanged) {
  write_settings(kDefaultSettings);
  expect_failure_changes_nothing(kUnableToOpen);
  ASSERT_EQ(mkdir(image_path().c_str(), 0755), 0);
  expect_failure_changes_nothing(kUnableToOpen);
  // Only a regular file is an image: a pipe or a device is neither waited for nor written, nor
  // even opened, which alone arms a watchdog or rewinds a tape. (A device of the test's own, as
  // only root may make one: opens of the system's are not the program's alone.)
  rmdir(image_path().c_str());
  ASSERT_EQ(mkfifo(image_path().c_str(), 0644), 0);
  int opens = watch_opens(image_path());
  expect_failure_changes_nothing(kUnableToOpen);
  EXPECT_FALSE(opened(opens)) << "the pipe was opened";
  if (geteuid() == 0) {
    unlink(image_path().c_str());
    ASSERT_EQ(mknod(image_path().c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // as /dev/null
    opens = watch_opens(image_path());
    expect_failure_changes_nothing(kUnableToOpen);
    EXPECT_FALSE(opened(opens)) << "the device was opened";
  }
  for (const char *device : {"/dev/zero", "/dev/null", "/dev/full"}) {
    unlink(image_path().c_str());
    ASSERT_EQ(symlink(device, image_path().c_str()), 0);
    expect_failure_changes_nothing(kUnableToOpen);
  }
  unlink(image_path().c_str());
  int socket = bind_socket(image_path());
  expect_failure_changes_nothing(kUnableToOpen);
  close(socket);
  // Nor is a device put in the image's place after the program looked at it, its look held up:
  // the Linux program opens the very file it looked at. Where /proc is not mounted (its opens
  // failing here), it opens the name again, and does no more with a device than open it; while
  // an image there is written all the same. (On Windows, Wine's server opens files, unseen.)
  if (windows_build || !strace_unavailable().empty()) {
    return;
  }
  unlink(image_path().c_str());
  write_image();
  const std::string log_path = root_ + "/strace.log", device = root_ + "/device";
  command_ = strace_command({"-o", log_path, "-e", "trace=%%stat,openat"});
  expect_outcome(run(), 0, kSuccess);
  // The look, the first stat of the image's descriptor that only locates it; and its open.
  std::string look, no_proc;
  bool located = false;
  for (const Call &call : calls_in(read_file(log_path))) {
    std::string when = ":when=" + std::to_string(call.number);
    if (call.name == "openat") {
      located = located || call.line.find("\"halmere02a.dol\"") != std::string::npos;
      if (located && call.line.find("\"/proc/self/fd/") != std::string::npos) {
        no_proc = "inject=openat:error=ENOENT" + when;
      }
    } else if (located && look.empty()) {
      look = "inject=" + call.name + ":delay_exit=1000000" + when;
    }
  }
  ASSERT_FALSE(look.empty() || no_proc.empty()) << read_file(log_path);
  write_image();
  command_ = strace_command({"-o", "/dev/null", "-e", no_proc});
  expect_outcome(run(), 0, kSuccess);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  for (bool proc_mounted : {true, false}) {
    SCOPED_TRACE(proc_mounted ? "with /proc" : "without /proc");
    unlink(image_path().c_str());
    write_image();
    ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
    std::vector<std::string> options = {"-o", log_path, "-y", "-e", look};
    if (!proc_mounted) {
      options.insert(options.end(), {"-e", no_proc});
    }
    command_ = strace_command(options);
    unlink(log_path.c_str());
    RunResult swapped = run({}, "", {}, [&] {
      wait_until_written(log_path, "(DELAYED)");
      rename(device.c_str(), image_path().c_str());
    });
    expect_outcome(swapped, 1, kUnableToOpen);
    for (const Call &call : calls_in(read_file(log_path))) {
      EXPECT_FALSE(proc_mounted && call.line.find("O_RDWR") != std::string::npos &&
                   call.line.find("/dev/null") != std::string::npos)
          << call.line;
    }
  }
}

TEST_F(EndToEnd, AReadOnlyImageIsLeftAlone) {
  write_settings(kDefaultSettings);
  write_image();
  ASSERT_EQ(chmod(image_path().c_str(), 0444), 0);
  expect_failure_changes_nothing(kUnableToOpen, unprivileged());
}

TEST_F(EndToEnd, AnImageTooShortForTheBlockIsLeftExactlyAsItWas) {
  write_settings(kDefaultSettings);
  for (long size : {0L, 1L, kBlockOffset, kBlockEnd - 1}) {
    write_image(size);
    SCOPED_TRACE(size);
    expect_failure_changes_nothing(kTooShort);
  }
}

// A file size limit before the block, or inside it: the block is written whole or not at all,
// and the limit's signal ends nothing.
TEST_F(EndToEnd, AFailedWriteIsReportedNeverAsSuccess) {
  write_settings(kDefaultSettings);
  write_image();
  for (rlim_t size : {kBlockOffset - 1, kBlockOffset + 6, kBlockEnd - 1}) {
    SCOPED_TRACE(size);
    expect_failure_changes_nothing(kUnableToWrite, [size] {
      // Windows has no such signal, so its program cannot ignore it; under Wine it would end
      // the run, as nothing can on Windows.
      signal(SIGXFSZ, windows_build ? SIG_IGN : SIG_DFL);
      rlimit limit{size, size};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
  }
  // A write refused for want of space changes no byte, but Linux moves the image's time first;
  // the time is put back. A sparse image, its block in a hole, on a full file system of the
  // run's own. Wine's server opens the Windows program's files, so one starts there for it, on a
  // copy of the prefix.
  if (geteuid() == 0) {
    const std::string full = root_ + "/full", kept = root_ + "/kept.dol",
                      prefix = root_ + "/prefix";
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    write_file(image_path(), "");
    ASSERT_EQ(truncate(image_path().c_str(), kImageSize), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, image_path().c_str(), kTimeIn2020, 0), 0);
    // In, times and holes kept, before the file system is filled; and back out after.
    std::string script = "mount -t tmpfs -o size=1m tmpfs " + full +
                         " && cp -p --sparse=always halmere02.ini halmere02a.dol " + full +
                         " && cd " + full +
                         " && { dd if=/dev/zero of=filler bs=4k 2>/dev/null; true; }" +
                         " && \"$@\"; status=$?; cp -p halmere02a.dol " + kept;
    if (windows_build) {
      script = "cp -a --link \"${WINEPREFIX:-$HOME/.wine}\" " + prefix +
               " && export WINEPREFIX=" + prefix + " && " + script + "; wineserver -k";
    }
    command_ = {"unshare", "-m", "sh", "-c", script + "; exit $status", "sh"};
    command_.insert(command_.end(), program_command.begin(), program_command.end());
    expect_outcome(run(), 1, kUnableToWrite);
    EXPECT_TRUE(same_image(read_file(kept), std::string(kImageSize, '\0')));
    EXPECT_EQ(file_time(kept), time_text(kTimeIn2020[1]));
    command_ = program_command;
    write_image();
  }
  // A flush to the device that fails is a failed write, and the block is put back, with the
  // image's time: backup and sync tools take a new one for a change.
  if (!strace_unavailable().empty()) {
    GTEST_SKIP() << strace_unavailable();
  }
  ASSERT_EQ(utimensat(AT_FDCWD, image_path().c_str(), kTimeIn2020, 0), 0);
  command_ = strace_command(
      {"-o", "/dev/null", "-P", image_path(), "-e", "inject=fsync:error=EIO:when=1"});
  expect_failure_changes_nothing(kUnableToWrite);
  EXPECT_EQ(file_time(image_path()), time_text(kTimeIn2020[1]));
  // When putting it back fails too, the line says the block may have changed, and it has.
  command_ =
      strace_command({"-o", "/dev/null", "-P", image_path(), "-e", "inject=fsync:error=EIO:when=1",
                      "-e", "inject=write:error=EIO:when=2"});
  expect_outcome(run(), 1, kNotRestored);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  // So it does when the put-back's own flush fails: Linux reports a write-back error once, and
  // what is read back then comes from its cache, not from the device.
  write_image();
  command_ = strace_command(
      {"-o", "/dev/null", "-P", image_path(), "-e", "inject=fsync:error=EIO:when=1..2"});
  expect_outcome(run(), 1, kNotRestored);
  // Writes refused whole never reached the file: nothing to put back, and no time to set, which
  // would show a change all the same.
  const std::string changed = file_time(image_path(), true);
  command_ =
      strace_command({"-o", "/dev/null", "-P", image_path(), "-e", "inject=write:error=EIO"});
  expect_failure_changes_nothing(kUnableToWrite);
  EXPECT_EQ(file_time(image_path(), true), changed) << "the image's time was set";
  // Once the block is on the device, a failed close loses nothing.
  write_image();
  command_ =
      strace_command({"-o", "/dev/null", "-P", image_path(), "-e", "inject=close:error=EIO"});
  expect_outcome(run(), 0, kSuccess);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  if (windows_build) {
    return;  // what follows needs flock
  }

  // Success is said only after the block went to the device, between the write and the close;
  // the image is held from before it is read. (Its first descriptor only located it.)
  const std::string log_path = root_ + "/strace.log";
  command_ = strace_command({"-o", log_path, "-y", "-e", "trace=flock,read,write,fsync,close"});
  expect_outcome(run(), 0, kSuccess);
  std::vector<std::string> calls;
  std::string log = read_file(log_path);
  for (const Call &call : calls_in(log)) {
    if (call.line.find("halmere02a.dol>") != std::string::npos) {
      calls.push_back(call.name + " " + call.line.substr(call.line.rfind("= ") + 2));
    }
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"close 0", "flock 0", "read 12", "write 12", "fsync 0",
                                             "close 0"}))
      << log;
}

// Another run, or on Windows any other program, that holds the image is waited for a few
// seconds: then the block is written, or the image is left as it was.
TEST_F(EndToEnd, AnImageInUseIsWaitedForThenWrittenOrLeftAlone) {
  write_settings(kDefaultSettings);
  // Let go once the run has found it held: the run writes it.
  write_image();
  pid_t holder = hold("halmere02a.dol");
  int opens = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(opens, image_path().c_str(), IN_CLOSE), 0);
  RunResult result = run({}, "", {}, [&] {
    wait_until_turned_away(opens);
    let_go(holder);
  });
  close(opens);
  expect_outcome(result, 0, kSuccess);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  // Let go only after the run: the run leaves it alone.
  write_image();
  holder = hold("halmere02a.dol");
  expect_failure_changes_nothing(kInUse);
  let_go(holder);

  // Another program renames a new image into place, or the image away, while the block goes to
  // the device, the flush held up; as a Linux program can do to a Windows program's file under
  // Wine, or a file server's own. The file written gets its old bytes back, unless putting them
  // back fails too, and the line says which; the file that has the name then is never changed,
  // nor opened when it is a pipe: that would let a writer waiting on it go.
  if (strace_unavailable().empty()) {
    const std::string kept = root_ + "/kept.dol", next = root_ + "/next.dol";
    const std::string pipe = root_ + "/pipe", log = root_ + "/strace.log";
    // Put in the image's place: a new image, a pipe whose writer waits, or nothing.
    const char *const lines[3][2] = {
        {kReplaced, kReplacedNotPutBack}, {kReplaced, nullptr}, {kRemoved, kRemovedNotPutBack}};
    for (int in_place = 0; in_place < 3; ++in_place) {
      bool is_pipe = in_place == 1, removed = in_place == 2;
      for (int put_back_fails = 0; put_back_fails < 2 && lines[in_place][put_back_fails];
           ++put_back_fails) {
        SCOPED_TRACE(lines[in_place][put_back_fails]);
        write_image();
        pid_t writer = 0;
        int opens = -1;
        if (!is_pipe) {
          write_file(next, image_bytes(kImageSize));
        } else {
          ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
          ASSERT_EQ(link(pipe.c_str(), next.c_str()), 0);
          writer = fork();
          if (writer == 0) {
            _exit(open(pipe.c_str(), O_WRONLY) < 0 ? 1 : 0);
          }
          opens = watch_opens(pipe);
        }
        // The file written is followed to its new name, where the put-back's write fails.
        std::vector<std::string> options = {
            "-o", log,  "-P", image_path(),
            "-P", kept, "-e", "inject=fsync:delay_exit=1000000:when=1"};
        if (put_back_fails) {
          options.insert(options.end(), {"-e", "inject=write:error=EIO:when=2"});
        }
        command_ = strace_command(options);
        unlink(log.c_str());  // which the last run's delay still stands in
        RunResult result = run({}, "", {}, [&] {
          wait_until_written(log, "(DELAYED)");
          rename(image_path().c_str(), kept.c_str());
          if (!removed) {
            rename(next.c_str(), image_path().c_str());
          }
        });
        expect_outcome(result, 1, lines[in_place][put_back_fails]);
        EXPECT_TRUE(same_image(
            read_file(kept), put_back_fails
                                 ? image_bytes(kImageSize).replace(kBlockOffset, 12, kDefaultBlock)
                                 : image_bytes(kImageSize)));
        if (is_pipe) {
          EXPECT_FALSE(opened(opens)) << "the pipe was opened, and its writer let go";
          int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          waitpid(writer, nullptr, 0);
          close(reader);
          unlink(pipe.c_str());
          unlink(image_path().c_str());
        } else {
          EXPECT_TRUE(same_image(read_file(image_path()), removed ? "" : image_bytes(kImageSize)));
        }
        unlink(kept.c_str());
      }
    }
    command_ = program_command;
    write_image();
  }
  if (windows_build) {
    return;  // what follows needs flock, or strace to see the calls Wine's server makes
  }
  // Two runs on one image, the second through a link in another directory with other settings:
  // the first one's flush is slow and fails, so it puts back the bytes it read; the second
  // waits for it, and its block is the one the image keeps.
  if (strace_unavailable().empty()) {
    const std::string other = root_ + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(link(image_path().c_str(), image_path(other).c_str()), 0);
    write_settings(settings("10.9.0.1", "10.9.0.2", "255.255.0.0"), other);
    command_ = strace_command(
        {"-o", "/dev/null", "-e", "inject=fsync:error=EIO:delay_enter=1500000:when=1"});
    RunResult second;
    RunResult first = run({}, "", {}, [&] {
      command_ = program_command;
      usleep(500000);
      second = run({}, other);
    });
    expect_outcome(first, 1, kUnableToWrite);
    expect_outcome(second, 0, kSuccess);
    EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12),
              std::string("\xFF\xFF\x00\x00\x0A\x09\x00\x02\x0A\x09\x00\x01", 12));
  }

  // A new image renamed into place while a run waits for the old one, which stays held, as a
  // build step puts it there: the block goes into the file the name leads to, and the old one is
  // left alone. With the name removed instead, there is no image.
  write_image();
  const std::string old_image = root_ + "/old.dol", new_image = root_ + "/new.dol";
  ASSERT_EQ(link(image_path().c_str(), old_image.c_str()), 0);
  write_file(new_image, image_bytes(kImageSize));
  int held = open(image_path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  command_ = program_command;
  RunResult replaced = run({}, "", {}, [&] {
    wait_until_running_program_opens(old_image);
    rename(new_image.c_str(), image_path().c_str());
  });
  expect_outcome(replaced, 0, kSuccess);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  EXPECT_TRUE(same_image(read_file(old_image), image_bytes(kImageSize)));
  ASSERT_EQ(link(old_image.c_str(), new_image.c_str()), 0);
  rename(new_image.c_str(), image_path().c_str());
  auto start = std::time(nullptr);
  RunResult removed = run({}, "", {}, [&] {
    wait_until_running_program_opens(old_image);
    unlink(image_path().c_str());
  });
  expect_outcome(removed, 1, kUnableToOpen);
  EXPECT_LT(std::time(nullptr) - start, 4) << "waited for a file that has no name";
  close(held);
  EXPECT_TRUE(same_image(read_file(old_image), image_bytes(kImageSize)));

  if (strace_unavailable().empty()) {
    // A name whose file cannot be told, its stat failing: no program holding it, and no wait.
    write_image();
    command_ = strace_command(
        {"-o", "/dev/null", "-P", "halmere02a.dol", "-e", "inject=%%stat:error=EIO:when=2+"});
    start = std::time(nullptr);
    expect_failure_changes_nothing(kUnableToOpen + ": Input/output error"s);
    EXPECT_LT(std::time(nullptr) - start, 4) << "waited for a name that cannot be told";
    // So each stat of the image failing alone, before the block is written or after: the line
    // says why, at once, and the image keeps its bytes and its time.
    const std::string log = root_ + "/strace.log";
    command_ = strace_command({"-o", log, "-P", "halmere02a.dol", "-e", "trace=%%stat,write"});
    expect_outcome(run(), 0, kSuccess);
    std::vector<std::pair<std::string, bool>> stats;  // how to fail each, and if after the write
    bool written = false;
    for (const Call &call : calls_in(read_file(log))) {
      written = written || call.name == "write";
      if (call.name != "write") {
        stats.emplace_back("inject=" + call.name + ":error=EIO:when=" + std::to_string(call.number),
                           written);
      }
    }
    ASSERT_TRUE(written) << read_file(log);
    for (const auto &[fault, after_write] : stats) {
      SCOPED_TRACE(fault + " in\n" + read_file(log));
      write_image();
      ASSERT_EQ(utimensat(AT_FDCWD, image_path().c_str(), kTimeIn2020, 0), 0);
      command_ = strace_command({"-o", "/dev/null", "-P", "halmere02a.dol", "-e", fault});
      start = std::time(nullptr);
      expect_failure_changes_nothing((after_write ? kUnableToWrite : kUnableToOpen) +
                                     ": Input/output error"s);
      EXPECT_LT(std::time(nullptr) - start, 4) << "waited for a name that cannot be told";
      EXPECT_EQ(file_time(image_path()), time_text(kTimeIn2020[1]));
    }
    command_ = program_command;
  }

  // Under another program's read lease, which the open for writing asks it to let go.
  write_image();
  int lease = hold_lease(image_path(), F_RDLCK, true);
  expect_outcome(run(), 0, kSuccess);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  close(lease);
  write_image();
  lease = hold_lease(image_path(), F_RDLCK, false);
  expect_failure_changes_nothing(kInUse);
  close(lease);
  if (!strace_unavailable().empty()) {
    GTEST_SKIP() << "two runs on one image unseen: " << strace_unavailable();
  }
}

TEST_F(EndToEnd, TheSettingsPathIsTheFullOneEvenAtTheRoot) {
  struct stat status;
  if (stat("/halmere02.ini", &status) == 0) {
    GTEST_SKIP() << "this machine has a /halmere02.ini";
  }
  std::string shown = windows_build ? "Z:\\\\halmere02.ini" : "//halmere02.ini";
  expect_outcome(run({}, "/"), 1, missing("GCIP", shown));
}

// A directory whose name no ANSI code page can spell; one whose settings path is too long for
// Windows; and one whose path comes close to the longest that Linux takes.
TEST_F(EndToEnd, AnyDirectoryTheSystemCanNameIsUsed) {
  const std::string named =
      work_ + "/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xE6\x97\xA5\xE6\x9C\xAC";
  // Under Wine "Z:" comes first, and the settings path is 263 characters long; in the other,
  // of 245 characters, it is 259, and the image's 260.
  const std::string long_for_windows = work_ + "/" + std::string(247 - work_.size(), 'w');
  const std::string long_for_image = work_ + "/" + std::string(242 - work_.size(), 'i');
  // Windows counts its limits in characters, not in the bytes of their UTF-8.
  std::string cyrillic = work_ + "/";
  for (int i = 0; i < 125; ++i) {
    cyrillic += "\xD0\x96";
  }
  for (const std::string &directory : {named, long_for_windows, long_for_image, cyrillic}) {
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    write_settings(kDefaultSettings, directory);
    write_image(kImageSize, directory);
  }
  for (const std::string &directory : {named, cyrillic}) {
    expect_outcome(run({}, directory), 0, kSuccess);
    EXPECT_EQ(read_file(image_path(directory)).substr(kBlockOffset, 12), kDefaultBlock);
  }
  // A name that would forge a line, retitle the terminal or clear it is shown escaped: in UTF-8,
  // and in an 8-bit character set, where the byte 9B outside UTF-8 is a control; well-formed UTF-8
  // and other bytes stay. Wine cannot name it, and starts the program in the Windows directory,
  // where it does nothing.
  const std::string hostile = work_ + "/nl\n"s + kSuccess +
                              "\n\x1B]0;t\a\x1B[2J\xC2\x9B\x9B"
                              "2J\xE9\xE2\x82\xAC\xE2\x9B.";
  ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
  write_settings("[NETWORK]\n", hostile);
  write_image(kImageSize, hostile);
  RunResult refused = run({}, hostile);
  if (windows_build) {
    EXPECT_NE(refused.err.find("starting in the Windows directory"), std::string::npos);
    refused.err.clear();
  }
  expect_outcome(
      refused, 1,
      windows_build
          ? kSystemDirectory
          : missing("GCIP",
                    work_ + "/nl\\x0A" + kSuccess +
                        "\\x0A\\x1B]0;t\\x07\\x1B[2J\\xC2\\x9B\\x9B2J\xE9\xE2\x82\xAC\xE2\\x9B./"
                        "halmere02.ini"));
  EXPECT_TRUE(same_image(read_file(image_path(hostile)), image_bytes(kImageSize)));
  // A terminal in an 8-bit character set takes 9B in e with caron (C4 9B) as CSI, and 9F in
  // Cyrillic Pe (D0 9F) as APC: where the first of LC_ALL, LC_CTYPE and LANG that is set and not
  // empty names one, the first three here, such a character is escaped whole. A name that is a
  // codeset itself names that codeset.
  if (!windows_build) {
    const std::string caron = work_ + "/t\xC4\x9B\x32J\xD0\x9F";
    ASSERT_EQ(mkdir(caron.c_str(), 0755), 0);
    write_settings("[NETWORK]\n", caron);
    const char *const locales[][3] = {{"de_DE.ISO-8859-1", "", ""},
                                      {"", "", "ru_RU.KOI8-R"},
                                      {"", "de_DE@euro", "C.UTF-8"},
                                      {"C.utf8", "de_DE.ISO-8859-1", "ru_RU.KOI8-R"},
                                      {"", "POSIX", "ru_RU.KOI8-R"},
                                      {"", "UTF-8", "de_DE"},
                                      {"utf8", "", ""}};
    for (int i = 0; i < 7; ++i) {
      const char *const *locale = locales[i];
      SCOPED_TRACE(i);
      expect_outcome(
          run(
              [&] {
                setenv("LC_ALL", locale[0], 1);
                setenv("LC_CTYPE", locale[1], 1);
                setenv("LANG", locale[2], 1);
              },
              caron),
          1,
          missing("GCIP", (i < 3 ? work_ + "/t\\xC4\\x9B2J\\xD0\\x9F" : caron) + "/halmere02.ini"));
    }
  }
  write_settings("[NETWORK]\n", named);
  expect_outcome(run({}, named), 1, missing("GCIP", shown_settings_path(named)));
  // On a terminal, which Wine makes the program's console, the name shows as it is.
  EXPECT_EQ(run_on_terminal(named),
            without_terminal_noise(screen(missing("GCIP", shown_settings_path(named)))));

  RunResult result = run({}, long_for_image);
  if (windows_build) {
    // Windows resolves the image's relative name to a full path under the same limit: the run
    // stops before it reads anything, rather than fail to open the image after.
    expect_outcome(result, 1,
                   "Unable to open " + shown_path(long_for_image + "/halmere02a.dol") +
                       " for update: the path is longer than Windows allows");
    EXPECT_TRUE(same_image(read_file(image_path(long_for_image)), image_bytes(kImageSize)));
  } else {
    expect_outcome(result, 0, kSuccess);
  }
  result = run({}, long_for_windows);
  if (windows_build) {
    expect_outcome(result, 1,
                   "Unable to read " + shown_settings_path(long_for_windows) +
                       ": the path is longer than Windows allows");
    EXPECT_TRUE(same_image(read_file(image_path(long_for_windows)), image_bytes(kImageSize)));
    return;  // Wine starts no program in a directory of more than 259 characters
  }
  expect_outcome(result, 0, kSuccess);

  std::string deep = work_;
  while (deep.size() < 4090 - 61) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  deep += "/" + std::string(4090 - deep.size() - 1, 'e');
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  write_file_at(fd, "halmere02.ini", kDefaultSettings);
  write_file_at(fd, "halmere02a.dol", image_bytes(kImageSize));
  expect_outcome(run({}, deep), 0, kSuccess);
  EXPECT_EQ(read_file_at(fd, "halmere02a.dol").substr(kBlockOffset, 12), kDefaultBlock);
  write_file_at(fd, "halmere02.ini", "[NETWORK]\n");
  expect_outcome(run({}, deep), 1, missing("GCIP", shown_settings_path(deep)));
  close(fd);
}

// Windows before 10 version 1903 ignores the manifest's UTF-8, and gives the program the system's
// ANSI code page, where the bytes 80 to 9F are letters and lead bytes: names are shown as that
// code page spells them, and only its controls are escaped. A name it cannot spell, not even with
// a look-alike letter, is refused before anything is read. The Windows cases run so with a copy
// of the program whose manifest does not ask for UTF-8 (--code-page); the others in UTF-8.
TEST_F(EndToEnd, NamesAreShownAsTheCodePageSpellsThem) {
  struct Spelled {
    const char *name;                     // in UTF-8, as the directory is named
    const char *cp1252, *cp1250, *cp932;  // ? for each character that code page lacks
  };
  const Spelled names[] = {
      {"Kopie \xE2\x80\x93 2024", "Kopie \x96 2024", "Kopie \x96 2024", "Kopie ? 2024"},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9E"
       "Entwurf\xE2\x80\x9C",
       "Caf\xE9 \x80 \x84"
       "Entwurf\x93",
       "Caf\xE9 \x80 \x84"
       "Entwurf\x93",
       "Caf? ? ?Entwurf\x81\x67"},
      {"Sta\xC5\xBE"
       "en\xC3\xA9 soubory",
       "Sta\x9E"
       "en\xE9 soubory",
       "Sta\x9E"
       "en\xE9 soubory",
       "Sta?en? soubory"},
      // 1252 has S with caron, and t for t with caron would be another directory's name.
      {"\xC5\xA0\xC5\xA5"
       "astn\xC3\xBD",
       "\x8A?astn\xFD",
       "\x8A\x9D"
       "astn\xFD",
       "??astn?"},
      // Desktop in katakana, and "soft", whose first character's second byte is the backslash.
      {"\xE3\x83\x87\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\x88\xE3\x83\x83\xE3\x83\x97", "??????",
       "??????", "\x83\x66\x83\x58\x83\x4E\x83\x67\x83\x62\x83\x76"},
      {"\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88", "???", "???", "\x83\x5C\x83\x74\x83\x67"},
  };
  // Where 1252 spells t with caron as t, the directory's path would lead to this one's settings.
  const std::string look_alike = work_ + "/\xC5\xA0tastn\xC3\xBD";
  ASSERT_EQ(mkdir(look_alike.c_str(), 0755), 0);
  write_settings(kDefaultSettings, look_alike);
  std::string on_terminal;
  for (const Spelled &spelled : names) {
    const std::string directory = work_ + "/" + spelled.name;
    const std::string shown = work_ + "/" +
                              (code_page == 1252   ? spelled.cp1252
                               : code_page == 1250 ? spelled.cp1250
                               : code_page == 932  ? spelled.cp932
                                                   : spelled.name);
    SCOPED_TRACE(spelled.name);
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    write_settings("[NETWORK]\n", directory);
    write_image(kImageSize, directory);
    if (shown.find('?') != std::string::npos) {
      expect_outcome(run({}, directory), 1,
                     "Unable to work in " + shown_path(shown) +
                         ": its name has characters outside the system's code page");
      EXPECT_TRUE(same_image(read_file(image_path(directory)), image_bytes(kImageSize)));
      continue;
    }
    expect_outcome(run({}, directory), 1, missing("GCIP", shown_settings_path(shown)));
    write_settings(kDefaultSettings, directory);
    expect_outcome(run({}, directory), 0, kSuccess);
    EXPECT_EQ(read_file(image_path(directory)).substr(kBlockOffset, 12), kDefaultBlock);
    on_terminal = on_terminal.empty() ? directory : on_terminal;
  }
  // A console is given the characters, whatever the code page.
  if (code_page != kUtf8) {
    write_settings("[NETWORK]\n", on_terminal);
    EXPECT_EQ(run_on_terminal(on_terminal),
              without_terminal_noise(screen(missing("GCIP", shown_settings_path(on_terminal)))));
  }

  // Controls among a value's characters are escaped, each character whole, in every code page.
  // (Under Wine a value never holds a lead byte that its next byte does not complete: Wine reads
  // the pair as one character, which the code page lacks.)
  struct AmongLetters {
    int code_page;
    const char *value, *shown;
  };
  const AmongLetters values[] = {
      // 81 and 8D are undefined in 1252, and read as U+0081 and U+008D.
      {1252, "\x80\x1B[2J\x9B\x81\x8D\x9E\x07", "\x80\\x1B[2J\x9B\\x81\\x8D\x9E\\x07"},
      {1250, "\x8A\x9D\x1B]0;t\x07\x81", "\x8A\x9D\\x1B]0;t\\x07\\x81"},
      {932, "\x83\x5C\x1B[2J\x83\x66\x80", "\x83\x5C\\x1B[2J\x83\x66\\x80"},
      {kUtf8, "\xE2\x80\x93\x1B[2J\xC2\x9B", "\xE2\x80\x93\\x1B[2J\\xC2\\x9B"},
  };
  write_image();
  for (const AmongLetters &letters : values) {
    if (letters.code_page == code_page) {
      write_settings(settings(letters.value, "192.168.0.1", "255.255.255.0"));
      expect_failure_changes_nothing(invalid(letters.shown, "GCIP", settings_path()));
    }
  }
}

// A double-click in Explorer gives the program a console window of its own, which would close
// before the outcome could be read; so there it waits for Enter. The window is met as a user
// meets it, on the X display the Windows tests run on: found by its title, its text read from
// the console, Enter typed into it. From a command prompt, a script, a terminal (see above),
// another parent, or with its output sent elsewhere, nothing waits.
TEST_F(EndToEnd, StartedFromExplorerTheWindowWaitsForEnter) {
  if (!windows_build) {
    GTEST_SKIP() << "only Windows starts programs from Explorer";
  }
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window needs an X display";
  write_settings(kDefaultSettings);
  write_image();
  const std::string program = shown_path(program_command.back());
  const std::string prompt = "Press Enter to close this window.\r\n";
  const std::vector<std::string> find_window = {"xdotool", "search", "--onlyvisible", "--name",
                                                "halmere-netcfg"};
  // The launcher prints the program's process id, then waits for it.
  command_ = windows_helper("explorer.exe", {"show", program});
  run_seconds_ = 2 * kWindowSeconds;
  std::string process;
  RunResult launched = run({}, "", {}, [&] {
    const auto launcher = running_;
    run_seconds_ = kRunSeconds;
    auto waiting = [&] {
      siginfo_t ended{};
      waitid(P_PID, launcher.child, &ended, WEXITED | WNOHANG | WNOWAIT);
      return ended.si_pid == 0;
    };
    std::string window, shown;
    // The screen is read by attaching to the console, which would then have two processes: so
    // not before the block is written, when the program has long decided whether to wait.
    bool prompted = eventually(kWindowSeconds, [&] {
      process = std::to_string(std::atol(read_file(launcher.out_path).c_str()));
      bool written = read_file(image_path()).substr(kBlockOffset, 12) == kDefaultBlock;
      window = written ? run_beside(find_window).out : "";
      window = window.substr(0, window.find('\n'));
      shown = window.empty()
                  ? ""
                  : run_beside(windows_helper("windows_helper.exe", {"screen", process})).out;
      return shown.find(prompt) != std::string::npos || !waiting();
    });
    if (!prompted || !waiting()) {
      ADD_FAILURE() << "no window waited with the prompt; window \"" << window << "\" showed:\n"
                    << shown;
      kill(launcher.child, SIGKILL);
      return;
    }
    sleep(3);
    EXPECT_TRUE(waiting()) << "the program did not wait for Enter";
    EXPECT_EQ(run_beside({"xdotool", "getwindowname", window}).out, program + "\n");
    EXPECT_EQ(run_beside(windows_helper("windows_helper.exe", {"screen", process})).out,
              screen(kSuccess) + prompt);
    char directory[4096] = ".";
    (void)!getcwd(directory, sizeof directory);
    std::string picture = directory + "/explorer-window.png"s;
    EXPECT_EQ(run_beside({"import", "-window", "root", picture}).status, 0);
    std::printf("The window as the test saw it: %s\n", picture.c_str());
    // The key closes the window before its release can be sent, which xdotool reports as an error.
    run_beside({"xdotool", "key", "--window", window, "Return"});
  });
  ASSERT_EQ(launched.out, process + "\r\n");
  EXPECT_EQ(launched.status, 0);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  EXPECT_TRUE(eventually(kWindowSeconds, [&] { return run_beside(find_window).out.empty(); }))
      << "the window stayed open";

  // Its output sent to the launcher's: it goes on to the end, and adds no prompt to the output.
  write_image();
  command_ = windows_helper("explorer.exe", {"start", program});
  expect_outcome(run(), 0, kSuccess);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  // In a window of its own, from another parent.
  write_image();
  command_ = windows_helper("windows_helper.exe", {"show", program});
  RunResult other_parent = run();
  EXPECT_EQ(other_parent.status, 0);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
  write_image();
  command_ = {program_command.front(), "cmd", "/c", program};
  expect_outcome(run(), 0, kSuccess);
  EXPECT_EQ(read_file(image_path()).substr(kBlockOffset, 12), kDefaultBlock);
}

TEST_F(EndToEnd, NoCurrentDirectoryMeansNoGuess) {
  // Removed under the run: it gets the directory only after it is gone.
  std::string gone = work_ + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  write_settings(kDefaultSettings, gone);
  if (windows_build) {
    // Windows cannot remove a process's current directory; Wine, which cannot name it, starts
    // the program in its Windows directory, or says the directory is "unix".
    RunResult result = run([&] { remove_tree(AT_FDCWD, gone.c_str()); }, gone);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out == screen(kSystemDirectory) || result.out == screen(kNoDirectory))
        << result.out;
    return;  // nor can Wine start a program in a directory deeper than it can name
  }
  auto before = snapshot(work_);
  expect_outcome(run([&] { remove_tree(AT_FDCWD, gone.c_str()); }, gone), 1, kNoDirectory);
  before.erase("gone");
  EXPECT_EQ(snapshot(work_), before);

  // Deeper than any path the system can name, with a settings file and an image there.
  int fd = open(work_.c_str(), O_RDONLY | O_DIRECTORY);
  const std::string name(200, 'd');
  for (int level = 0; level < 21; ++level) {  // 21 times 201 characters: past PATH_MAX
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int deeper = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = deeper;
  }
  write_file_at(fd, "halmere02.ini", kDefaultSettings);
  write_file_at(fd, "halmere02a.dol", image_bytes(kImageSize));
  expect_outcome(run([&] { (void)!fchdir(fd); }), 1, kNoDirectory);
  EXPECT_TRUE(same_image(read_file_at(fd, "halmere02a.dol"), image_bytes(kImageSize)));
  close(fd);
}

}  // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    windows_build = windows_build || std::strcmp(argv[i], "--windows") == 0;
    if (std::strncmp(argv[i], "--code-page=", 12) == 0) {
      code_page = std::atoi(argv[i] + 12);
    }
  }
  // Wine takes the ANSI code page from the Unix locale, which must be made (locale -a lists it):
  // otherwise Wine cannot read the Unix names, and shows other characters.
  if (code_page != kUtf8) {
    const char *locale = code_page == 1252   ? "C.UTF-8"
                         : code_page == 1250 ? "cs_CZ.UTF-8"
                         : code_page == 932  ? "ja_JP.UTF-8"
                                             : "";
    if (!setlocale(LC_ALL, locale) || !*locale) {
      std::fprintf(stderr, "no locale here gives code page %d: scripts/install-deps.sh makes it\n",
                   code_page);
      return 2;
    }
    setlocale(LC_ALL, "C");
    setenv("LC_ALL", locale, 1);
  }
  program_command.assign(argv + std::min(i + 1, argc), argv + argc);
  // The Linux program shows texts by the locale's character set; the cases expect UTF-8's.
  if (!windows_build) {
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  // The display of the X server that the Windows tests' fixture started.
  if (const char *display_file = std::getenv("NETCFG_E2E_DISPLAY_FILE")) {
    std::string number = read_file(display_file);
    setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
  }
  if (program_command.empty() && !GTEST_FLAG_GET(list_tests)) {
    std::fprintf(stderr, "usage: %s [--windows] -- PROGRAM...\n", argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
