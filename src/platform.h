// What the utility needs from the platform it runs on. Each platform's source file implements
// these; nothing else in the program depends on the platform.
#pragma once

#include <cstddef>
#include <cstdio>

// The separator placed between the current directory and the settings file's name.
extern const char kPathSeparator;

// How long a run waits for a file that another program holds, before it gives up on it.
constexpr unsigned kBusyWaitMilliseconds = 5000;

// Room for a reason in the system's words, terminator included.
constexpr std::size_t kReasonCapacity = 256;

// Readies the process for a run. Keeps signals from ending it part-way: a write past the file
// size limit, or to a pipe nobody reads, then fails and is handled like any other failed write.
// Where the program has a console window of its own that closes when it ends (started from a
// file manager), the window is kept open after the run until the user presses Enter.
void prepare_run();

// Writes text to standard output. On a console it shows the characters the text means, whatever
// the console's own code page, and leaves the console as it was.
void write_output(const char *text);

// How the text that write_output is given is read, so that its controls can be told from its
// characters.
enum OutputEncoding {
  kOutputUtf8,
  // UTF-8 that reaches a terminal in an 8-bit character set, which takes the bytes 0x80 to 0x9F
  // as controls even inside UTF-8 characters.
  kOutputUtf8On8BitTerminal,
  // UTF-8 read by a decoder that takes bytes outside well-formed UTF-8 for other characters, even
  // a line break (a browser's): every such byte is escaped.
  kOutputUtf8Strict,
  // The process's code page on Windows that ignores the manifest's UTF-8 (before Windows 10
  // version 1903): single-byte or double-byte, with letters and lead bytes among 0x80 to 0x9F.
  kOutputCodePage,
};
OutputEncoding output_encoding();

// In the process's code page: the length of the character at `text`, of at most `available`
// bytes, and whether it is a control there (C0, DEL, U+0080 to U+009F). A byte that starts no
// character, such as a lead byte that the next byte cannot complete, is one byte and a control.
std::size_t code_page_character(const char *text, std::size_t available, bool *control);

enum DirectoryOutcome {
  kDirectoryFound,
  kDirectoryUnknown,   // removed, too long, or no absolute path
  kDirectoryOfSystem,  // the system's own directory, where no image belongs
  // Windows without UTF-8 (before 10 version 1903): a name the process's code page cannot spell
  kDirectoryNotInCodePage,
};

// Places the current working directory, terminated, in `directory`, and says whether a run may
// work there.
DirectoryOutcome get_current_directory(char *directory, std::size_t capacity);

// One key to look up in the settings file, and where its value goes.
struct SettingLookup {
  const char *key;
  char *value;
  unsigned long capacity;
  unsigned long count;  // characters placed, terminator not counted: 0 when absent or empty
};

// Whether the platform opens a file by a full path this long. Windows opens none of MAX_PATH
// characters or more, and resolves a relative name to a full path within the same limit.
bool full_path_fits(const char *path);

enum SettingsOutcome {
  kSettingsRead,
  kSettingsKeptChanging,  // no one version of the file could be read
  kSettingsInUse,         // another program kept it: open for writing or unshared, or leased
  kSettingsUnreadable,    // the file is there but cannot be opened or read: see `reason`
};

// Looks up each key in `section` of the settings file at `path`, the full path of a file in the
// current directory, as the Windows profile functions do with no default text: at most
// capacity - 1 characters of each value and a terminator, and a count of 0 when the file, the
// section or the key is absent, when the value is empty, and when the file is no regular file.
// All the values come from one version of the file. A file that another program keeps is waited
// for, kBusyWaitMilliseconds at most. A file that is there but cannot be opened or read fills
// `reason`, kReasonCapacity bytes, with why in the system's words.
SettingsOutcome lookup_settings(const char *section, SettingLookup *lookups, std::size_t count,
                                const char *path, char *reason);

// Converts a dotted IPv4 address to its four octets, first octet first. Returns false for a
// text that is no address.
bool convert_address(const char *text, unsigned char octets[4]);

// Opens an existing regular file in the current directory for reading and writing, unbuffered,
// without creating or truncating it, and holds it against every other run until it is closed;
// null for anything else, which is looked at first and never opened for writing. A file that
// another run holds, or another program keeps, is waited for, kBusyWaitMilliseconds at most, and
// the name's new file taken should it move on meanwhile; `in_use` tells when the wait was the
// reason for null. `reason`, kReasonCapacity bytes, is left empty but when the system could not
// tell what the name leads to: then it holds why, in the system's words.
FILE *open_for_update(const char *name, bool *in_use, char *reason);

enum NameOutcome {
  kNameLeadsToFile,
  kNameLeadsToOtherFile,  // another file was put in its place
  kNameLeadsToNoFile,     // it was removed, or renamed away
  kNameUnknown,           // the system could not tell: see `reason`
};

// Whether `name`, in the current directory, still leads to the file open_for_update opened.
NameOutcome check_name(FILE *file, const char *name, char *reason);

// When a file was last written, as the platform counts it.
struct FileTime {
  long long seconds;
  long nanoseconds;
};

// The size of an open file in bytes, and when it was last written; false when they cannot be had,
// with why in the system's words in `reason`, kReasonCapacity bytes.
bool get_file_status(FILE *file, unsigned long long *size, FileTime *modified, char *reason);

// Sets when the open file was last written, as the file's owner may; false where not allowed.
bool set_modification_time(FILE *file, const FileTime &time);

// Whether the process may write to a file up to `end` bytes from its start: a file size limit
// below that would cut a write short.
bool may_write_up_to(unsigned long long end);

// Sends what was written to the file through to its storage device. Returns false on failure.
bool flush_to_device(FILE *file);

// The names a run gives the image and the settings file. A console program's are the two names it
// looks for; the page's are those of the files its user chose, which may be copies.
const char *image_file_name();
const char *settings_file_name();

// The line that ends a run that wrote the block, a format whose one %s is the image's name: where
// the bytes went, as far as the platform knows.
const char *written_message();
