// The platform layer for Linux.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform.h"
#include "profile_reader.h"

const char kPathSeparator = '/';

namespace {

// Opens a regular file without waiting: a named pipe or a device would otherwise block the open
// or feed the reader without end. Null with errno 0 for what is not there or is no regular file
// (a socket, which cannot be opened, among them); null with the reason in errno for a file that
// is there and cannot be opened, EWOULDBLOCK for one under another program's lease. `untold` says
// when the reason is a stat's: what the name leads to could not be told.
FILE *open_regular_file(const char *name, int flags, const char *mode, bool *untold) {
  // What the name leads to is looked at first, through a descriptor that only locates it: an
  // open alone arms a watchdog or rewinds a tape. The file is then opened through that
  // descriptor, so it is the very file looked at, whatever the name leads to by then.
  int located = open(name, O_PATH | O_CLOEXEC);
  struct stat status = {};
  *untold = located < 0 ? errno != ENOENT : fstat(located, &status) != 0;
  if (*untold || located < 0 || !S_ISREG(status.st_mode)) {
    int reason = *untold ? errno : 0;
    if (located >= 0) {
      (void)close(located);
    }
    errno = reason;
    return nullptr;
  }
  char through_proc[32];
  (void)std::snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", located);
  flags |= O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(through_proc, flags);
  // Where /proc is not mounted, the name is opened again: a device put in its place since the
  // look is then opened, though the check below keeps it from being read or written.
  if (fd < 0 && errno == ENOENT) {
    fd = open(name, flags);
  }
  int open_error = errno;
  (void)close(located);
  if (fd < 0) {
    errno = open_error == ENOENT ? 0 : open_error;  // gone since the look: no file
    return nullptr;
  }
  *untold = fstat(fd, &status) != 0;
  FILE *file = nullptr;
  errno = *untold ? errno : 0;
  if (!*untold && S_ISREG(status.st_mode)) {
    file = fdopen(fd, mode);
  }
  if (!file) {
    int reason = errno;
    (void)close(fd);
    errno = reason;
    return nullptr;
  }
  // Reads and writes go straight to the file from the caller's buffers.
  (void)std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

long long milliseconds_now() {
  timespec now{};
  (void)clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void pause_before_next_try() {
  timespec step{0, 10L * 1000 * 1000};
  (void)nanosleep(&step, nullptr);
}

// Opens a regular file as open_regular_file does, waiting until `deadline` while another
// program's lease keeps it: the open has asked the holder to let go, as Samba does for a Windows
// client that has the file open, and one that answers in time is waited for.
FILE *open_waiting_for_lease(const char *name, int flags, const char *mode, long long deadline,
                             bool *untold) {
  for (;;) {
    FILE *file = open_regular_file(name, flags, mode, untold);
    if (file || errno != EWOULDBLOCK || milliseconds_now() >= deadline) {
      return file;
    }
    pause_before_next_try();
  }
}

void copy_reason(int error, char *reason) {
  (void)std::snprintf(reason, kReasonCapacity, "%s", std::strerror(error));
}

enum LockOutcome { kLocked, kHeldByAnother, kLockNameMovedOn, kLockNameUnknown };

// Takes the file for this process alone, waiting until `deadline` while another holds it, and
// for as long as `name` leads to it: a build step that renames a new image into place, or
// removes it, ends the wait for the old one. The lock goes with the close.
LockOutcome lock_while_named(FILE *file, const char *name, long long deadline, char *reason) {
  for (;;) {
    // On a file system that keeps no locks the run goes on unguarded, as it would without them.
    bool locked = flock(fileno(file), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    switch (check_name(file, name, reason)) {
      case kNameLeadsToFile:
        break;
      case kNameLeadsToOtherFile:
      case kNameLeadsToNoFile:
        return kLockNameMovedOn;
      case kNameUnknown:
        return kLockNameUnknown;
    }
    if (locked) {
      return kLocked;
    }
    if (milliseconds_now() >= deadline) {
      return kHeldByAnother;
    }
    pause_before_next_try();
  }
}

}  // namespace

NameOutcome check_name(FILE *file, const char *name, char *reason) {
  struct stat opened = {};
  struct stat named = {};
  if (fstat(fileno(file), &opened) != 0) {
    copy_reason(errno, reason);
    return kNameUnknown;
  }
  if (stat(name, &named) != 0) {
    if (errno == ENOENT) {
      return kNameLeadsToNoFile;
    }
    copy_reason(errno, reason);
    return kNameUnknown;
  }
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? kNameLeadsToFile
                                                                        : kNameLeadsToOtherFile;
}

void prepare_run() {
  (void)signal(SIGXFSZ, SIG_IGN);
  (void)signal(SIGPIPE, SIG_IGN);
}

void write_output(const char *text) {
  (void)std::fputs(text, stdout);
}

// The terminal's character set is the locale's: that of LC_ALL, LC_CTYPE or LANG, the first set
// and not empty, named language[_territory][.codeset][@modifier], or by its codeset alone
// (UTF-8, as a macOS terminal sends it over ssh). Any locale but C and POSIX whose codeset is not
// UTF-8 is an 8-bit one, a name without a codeset (de_DE) among them.
OutputEncoding output_encoding() {
  static const char *const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char *locale = nullptr;
  for (const char *variable : kVariables) {
    locale = std::getenv(variable);
    if (locale != nullptr && *locale != '\0') {
      break;
    }
  }
  if (locale == nullptr || *locale == '\0' || std::strcmp(locale, "C") == 0 ||
      std::strcmp(locale, "POSIX") == 0) {
    return kOutputUtf8;
  }
  // UTF-8 however it is spelled: UTF-8, utf8, UTF_8.
  const char *codeset = std::strchr(locale, '.');
  char spelled[5] = {};
  std::size_t length = 0;
  for (const char *c = codeset ? codeset + 1 : locale; *c != '\0' && *c != '@'; ++c) {
    if (*c == '-' || *c == '_') {
      continue;
    }
    if (length == sizeof spelled - 1) {
      return kOutputUtf8On8BitTerminal;
    }
    spelled[length++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return std::strcmp(spelled, "utf8") == 0 ? kOutputUtf8 : kOutputUtf8On8BitTerminal;
}

// Linux writes no code page, and is never asked.
std::size_t code_page_character(const char * /*text*/, std::size_t /*available*/, bool *control) {
  *control = true;
  return 1;
}

// Files of the current directory are opened by their own names, however long its path.
bool full_path_fits(const char * /*path*/) {
  return true;
}

DirectoryOutcome get_current_directory(char *directory, std::size_t capacity) {
  return getcwd(directory, capacity) != nullptr ? kDirectoryFound : kDirectoryUnknown;
}

SettingsOutcome lookup_settings(const char *section, SettingLookup *lookups, std::size_t count,
                                const char *path, char *reason) {
  for (std::size_t i = 0; i < count; ++i) {
    lookups[i].count = 0;
    lookups[i].value[0] = '\0';
  }
  // Opened by its own name in the current directory: the same file as `path`, and found however
  // close the directory's name comes to the longest path the system takes. One open serves all
  // the keys, so that a file replaced meanwhile is read whole in one version.
  const char *separator = std::strrchr(path, kPathSeparator);
  bool untold = false;  // a failed stat, like any other failure, is told with its reason
  FILE *file = open_waiting_for_lease(separator ? separator + 1 : path, O_RDONLY, "rb",
                                      milliseconds_now() + kBusyWaitMilliseconds, &untold);
  if (!file) {
    if (errno == 0) {
      return kSettingsRead;  // absent, or no regular file: every key is missing
    }
    if (errno == EWOULDBLOCK) {
      return kSettingsInUse;
    }
    copy_reason(errno, reason);
    return kSettingsUnreadable;
  }
  bool read = read_profile_strings(file, section, lookups, count);
  int read_error = errno;
  (void)std::fclose(file);  // read only: closing cannot lose anything
  if (!read) {
    copy_reason(read_error, reason);
    return kSettingsUnreadable;
  }
  return kSettingsRead;
}

FILE *open_for_update(const char *name, bool *in_use, char *reason) {
  *in_use = false;
  reason[0] = '\0';
  long long deadline = milliseconds_now() + kBusyWaitMilliseconds;
  for (;;) {
    bool untold = false;
    FILE *file = open_waiting_for_lease(name, O_RDWR, "rb+", deadline, &untold);
    if (!file) {
      *in_use = errno == EWOULDBLOCK;
      if (untold) {
        copy_reason(errno, reason);
      }
      return nullptr;
    }
    LockOutcome outcome = lock_while_named(file, name, deadline, reason);
    if (outcome == kLocked) {
      return file;
    }
    (void)std::fclose(file);
    if (outcome == kLockNameUnknown) {
      return nullptr;
    }
    // The name's new file is the one to write, and no file means no image; but a name that
    // moves on again and again is given up with the wait.
    if (outcome == kHeldByAnother || milliseconds_now() >= deadline) {
      *in_use = true;
      return nullptr;
    }
  }
}

bool get_file_status(FILE *file, unsigned long long *size, FileTime *modified, char *reason) {
  struct stat status = {};
  if (fstat(fileno(file), &status) != 0) {
    copy_reason(errno, reason);
    return false;
  }
  *size = static_cast<unsigned long long>(status.st_size);
  *modified = FileTime{status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
  return true;
}

bool set_modification_time(FILE *file, const FileTime &time) {
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(time.seconds), time.nanoseconds}};
  return futimens(fileno(file), times) == 0;
}

bool may_write_up_to(unsigned long long end) {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
         (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= end);
}

bool flush_to_device(FILE *file) {
  // The file's times too: on a memory card they are kept in the directory entry.
  return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}
