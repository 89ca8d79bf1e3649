// The platform layer for the page: the program compiled to WebAssembly, run by a browser on the
// files its user chose. The page hands them over as Module.image and Module.settings, each with
// the File the browser gave it, the name of the folder it was chosen in when one was chosen
// whole, and for the image a FileSystemFileHandle where the browser lets a page write to a
// chosen file. Every call into the browser is awaited where the run makes it, so the run keeps
// the console program's order: an outcome line comes only once the browser has answered.
//
// A browser keeps no lock between pages and programs, and some read a chosen file as it is now
// rather than as it was chosen. So each file's version is taken when it is chosen, by its size,
// its time and a digest of its bytes, and a run uses a file only while it is still that version.
#include <emscripten.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "address_grammar.h"
#include "netcfg.h"
#include "output.h"
#include "platform.h"
#include "profile_reader.h"

const char kPathSeparator = '/';

namespace {

enum ChosenFile { kChosenSettings, kChosenImage };

constexpr char kChangedSinceChosen[] = "it changed on disk after it was chosen; choose it again";

// The calls into the browser, in its own language; each moves bytes or facts, and decides nothing.
// clang-format off

// The size of a chosen file and when it was last written, in milliseconds as browsers count it,
// when the browser chose it; false when no such file was chosen.
EM_JS(bool, chosen_file_status, (int which, double *size, double *modified), {
  const chosen = which ? Module['image'] : Module['settings'];
  if (!chosen) {
    return false;
  }
  HEAPF64[size >> 3] = chosen.file.size;
  HEAPF64[modified >> 3] = chosen.file.lastModified;
  return true;
});

EM_JS(void, chosen_file_name, (int which, char *name, int capacity), {
  stringToUTF8(Module[which ? 'image' : 'settings'].file.name, name, capacity);
});

// The version of a chosen file taken when it was chosen, and kept with it for later runs.
EM_JS(void, record_version, (int which, const char *version), {
  Module[which ? 'image' : 'settings'].version = UTF8ToString(version);
});
EM_JS(void, recorded_version, (int which, char *version, int capacity), {
  stringToUTF8(Module[which ? 'image' : 'settings'].version || String(), version, capacity);
});

// Reads up to `count` bytes at `offset` of a chosen file, within the size it had when it was
// chosen: the count read, or -1.
EM_ASYNC_JS(int, read_chosen_file, (int which, double offset, char *buffer, int count), {
  const chosen = which ? Module['image'] : Module['settings'];
  try {
    const bytes = new Uint8Array(await chosen.file.slice(offset, offset + count).arrayBuffer());
    HEAPU8.set(bytes, buffer);
    return bytes.length;
  } catch (error) {
    return -1;
  }
});

// Starts to read a chosen file from its start, as read_chosen_stream() goes on to read it.
EM_JS(void, begin_reading, (int which), {
  const chosen = which ? Module['image'] : Module['settings'];
  chosen.reader = chosen.file.stream().getReader();
  chosen.left = new Uint8Array(0);
});

// Reads a chosen file on from where the last read since begin_reading() ended: up to `count`
// bytes, 0 at its end, or -1 with the browser's error, its name first. A browser that reads the
// file as it is now reads it so to its end, even past the size it had when chosen.
EM_ASYNC_JS(int, read_chosen_stream,
            (int which, char *buffer, int count, char *error, int capacity), {
  const chosen = which ? Module['image'] : Module['settings'];
  try {
    let got = 0;
    while (got < count) {
      if (chosen.left.length === 0) {
        const {done, value} = await chosen.reader.read();
        if (done) {
          break;
        }
        chosen.left = value;
      }
      const part = chosen.left.subarray(0, count - got);
      HEAPU8.set(part, buffer + got);
      got += part.length;
      chosen.left = chosen.left.subarray(part.length);
    }
    return got;
  } catch (problem) {
    // Chromium's stream says only "network error": a read of one byte tells its reason.
    let reason = problem;
    try {
      await chosen.file.slice(0, 1).arrayBuffer();
    } catch (sliced) {
      reason = sliced;
    }
    stringToUTF8(`${reason.name}: ${reason.message}`, error, capacity);
    return -1;
  }
});

// Shows what a run waits for while the browser is slow to answer; an empty text, nothing.
EM_JS(void, show_waiting, (const char *what), {
  if (Module['waiting']) {
    Module['waiting'](UTF8ToString(what));
  }
});

// Whether the image came with a handle through which the page may write to the file itself.
EM_JS(bool, image_has_writable_handle, (), {
  const image = Module['image'];
  return Boolean(image && image.handle && image.handle.createWritable);
});

// Asks the user, where the browser has not already, to let the page write to the image.
EM_ASYNC_JS(bool, may_write_image, (), {
  const handle = Module['image'].handle;
  const writing = {mode: 'readwrite'};
  try {
    return (await handle.queryPermission(writing)) === 'granted' ||
           (await handle.requestPermission(writing)) === 'granted';
  } catch (error) {
    return false;
  }
});

// The image as it stands on disk now, and with `begin`, a writable copy of it taken first: the
// browser writes to that copy, and puts it in the file's place only when it is closed.
EM_ASYNC_JS(bool, image_on_disk,
            (bool begin, double *size, double *modified, char *reason, int capacity), {
  const image = Module['image'];
  try {
    if (begin) {
      image.writable = await image.handle.createWritable({keepExistingData: true});
    }
    const file = await image.handle.getFile();
    HEAPF64[size >> 3] = file.size;
    HEAPF64[modified >> 3] = file.lastModified;
    return true;
  } catch (error) {
    stringToUTF8(String(error.message || error.name), reason, capacity);
    return false;
  }
});

// With `keep`, writes the bytes into the copy taken and puts it in the file's place; otherwise,
// or when that fails, drops the copy, and the file keeps what it held. The file that the page
// then holds is the one written, so that the page shows what it now holds.
EM_ASYNC_JS(bool, end_write_in_place,
            (bool keep, double offset, const unsigned char *bytes, int count), {
  const image = Module['image'];
  const writable = image.writable;
  image.writable = null;
  try {
    if (keep) {
      const data = HEAPU8.slice(bytes, bytes + count);
      await writable.write({type: 'write', position: offset, data});
      await writable.close();
      image.file = await image.handle.getFile();
      return true;
    }
  } catch (error) {
  }
  try {
    await writable.abort();
  } catch (error) {
  }
  return false;
});

// Offers the image, with the bytes at `offset`, as a download under its own name. The download
// is made of slices of the chosen file: it is never held whole in memory.
EM_JS(void, offer_download, (double offset, const unsigned char *bytes, int count), {
  const image = Module['image'];
  const file = image.file;
  image.download = new Blob([file.slice(0, offset), HEAPU8.slice(bytes, bytes + count),
                             file.slice(offset + count)]);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(image.download);
  link.download = file.name;
  document.body.append(link);
  link.click();
  link.remove();
});

// The folder that a chosen file was chosen in, chosen whole: "" for files chosen one by one.
EM_JS(int, chosen_folder_name, (int which, char *name, int capacity), {
  const chosen = which ? Module['image'] : Module['settings'];
  return chosen && chosen.folder ? stringToUTF8(chosen.folder, name, capacity) : 0;
});

// clang-format on

// Why a read of a chosen file failed, in words for the user: a browser that will not read a file
// that changed, or went, since it was chosen says so by the error's name (Chromium and Firefox
// NotReadableError, WebKit NotFoundError).
void explain_read_failure(const char *error, char *reason) {
  if (std::strncmp(error, "NotReadableError:", 17) == 0 ||
      std::strncmp(error, "NotFoundError:", 14) == 0) {
    (void)std::snprintf(reason, kReasonCapacity, "%s", kChangedSinceChosen);
  } else {
    (void)std::snprintf(reason, kReasonCapacity, "the browser could not read it (%s)", error);
  }
}

// A digest of a file's bytes that tells one version from another (FNV-1a, 64 bits), fed as the
// bytes are read; one that no change made by chance leaves as it was.
struct Version {
  unsigned long long digest;
  unsigned long long length;
};
constexpr Version kNoBytes = {0xCBF29CE484222325ull, 0};

void add_to_version(Version *version, const unsigned char *bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    version->digest = (version->digest ^ bytes[i]) * 0x100000001B3ull;
  }
  version->length += count;
}

// Reads a chosen file on to its end as it is now, into `version`.
bool read_rest_into(ChosenFile which, Version *version, char *reason) {
  static unsigned char chunk[1 << 20];
  static char error[kReasonCapacity];
  for (;;) {
    int got = read_chosen_stream(which, reinterpret_cast<char *>(chunk), sizeof chunk, error,
                                 sizeof error);
    if (got < 0) {
      explain_read_failure(error, reason);
      return false;
    }
    if (got == 0) {
      return true;
    }
    add_to_version(version, chunk, static_cast<std::size_t>(got));
  }
}

// Whether the page is showing what a run would use, before any run: then each file's version is
// taken, rather than compared with the one taken.
bool previewing = false;

// Takes the version of a chosen file that `version` read, or tells whether it is the version
// taken when the file was chosen.
bool is_version_chosen(ChosenFile which, double size, double modified, const Version &version) {
  if (static_cast<double>(version.length) != size) {
    return false;  // it grew or shrank since it was chosen, even before it was first read
  }
  char text[64];
  (void)std::snprintf(text, sizeof text, "%.0f %.0f %016llx %llu", size, modified, version.digest,
                      version.length);
  if (previewing) {
    record_version(which, text);
    return true;
  }
  char recorded[sizeof text];
  recorded_version(which, recorded, sizeof recorded);
  return std::strcmp(text, recorded) == 0;
}

// Reads the rest of a chosen file into `version`, and tells whether it is then the version
// chosen; or with previewing, takes its version. Otherwise `reason` says why not.
bool read_rest_as_chosen(ChosenFile which, double size, double modified, Version *version,
                         char *reason) {
  if (!read_rest_into(which, version, reason)) {
    return false;
  }
  if (!is_version_chosen(which, size, modified, *version)) {
    (void)std::snprintf(reason, kReasonCapacity, "%s", kChangedSinceChosen);
    return false;
  }
  return true;
}

// Whether the chosen image, read whole as it is now, is the version chosen.
bool image_is_as_chosen(double size, double modified, char *reason) {
  Version version = kNoBytes;
  begin_reading(kChosenImage);
  return read_rest_as_chosen(kChosenImage, size, modified, &version, reason);
}

// Names a chosen file in the run's lines: its own name, or the program's when none was chosen.
const char *chosen_name(ChosenFile which, char *name, const char *own) {
  double size = 0;
  double modified = 0;
  if (!chosen_file_status(which, &size, &modified)) {
    return own;
  }
  if (name[0] == '\0') {
    chosen_file_name(which, name, kFileNameCapacity);
  }
  return name;
}

// What the run has of the image: where it stands in it; the last short run of bytes read, the
// block; and the bytes written to it, which are held until the flush writes them to the file,
// or into the download, in one go.
struct OpenImage {
  double size;
  double modified;
  unsigned long long position;
  unsigned long long read_at;
  std::size_t read_count;
  unsigned char read[kNetworkBlockSize];
  unsigned long long written_at;
  std::size_t written_count;
  unsigned char written[kNetworkBlockSize];
  bool written_to_file;  // a flush has put bytes into the file or the download
};
OpenImage open_image;

ssize_t read_image(void * /*cookie*/, char *buffer, size_t size) {
  int got = read_chosen_file(kChosenImage, static_cast<double>(open_image.position), buffer,
                             static_cast<int>(size));
  if (got < 0) {
    errno = EIO;
    return -1;
  }
  if (static_cast<size_t>(got) <= sizeof open_image.read) {
    open_image.read_at = open_image.position;
    open_image.read_count = static_cast<size_t>(got);
    std::memcpy(open_image.read, buffer, open_image.read_count);
  }
  open_image.position += static_cast<unsigned>(got);
  return got;
}

// Only one short run of bytes is written, the block; anything else is refused.
ssize_t write_image(void * /*cookie*/, const char *buffer, size_t size) {
  OpenImage &image = open_image;
  if (image.written_count == 0) {
    image.written_at = image.position;
  }
  if (image.position != image.written_at + image.written_count ||
      size > sizeof image.written - image.written_count) {
    errno = EIO;
    return -1;
  }
  std::memcpy(image.written + image.written_count, buffer, size);
  image.written_count += size;
  image.position += size;
  return static_cast<ssize_t>(size);
}

int seek_image(void * /*cookie*/, off_t *offset, int whence) {
  double base = whence == SEEK_SET   ? 0
                : whence == SEEK_CUR ? static_cast<double>(open_image.position)
                                     : open_image.size;
  if (base + static_cast<double>(*offset) < 0) {
    errno = EINVAL;
    return -1;
  }
  open_image.position = static_cast<unsigned long long>(base + static_cast<double>(*offset));
  *offset = static_cast<off_t>(open_image.position);
  return 0;
}

int close_image(void * /*cookie*/) {
  return 0;
}

// The settings file as the reader reads it, every byte into its version.
Version settings_version;
char settings_error[kReasonCapacity];

ssize_t read_settings(void * /*cookie*/, char *buffer, size_t size) {
  int got = read_chosen_stream(kChosenSettings, buffer, static_cast<int>(size), settings_error,
                               sizeof settings_error);
  if (got < 0) {
    errno = EIO;
    return -1;
  }
  add_to_version(&settings_version, reinterpret_cast<unsigned char *>(buffer),
                 static_cast<std::size_t>(got));
  return got;
}

// Whether the bytes written are those read there, and nothing has been written before: then the
// file holds them already, as when a write that the browser dropped is put back.
bool writes_what_was_read() {
  const OpenImage &image = open_image;
  return !image.written_to_file && image.written_at == image.read_at &&
         image.written_count == image.read_count &&
         std::memcmp(image.written, image.read, image.written_count) == 0;
}

// Writes the bytes into the file itself, whole or not at all, if it is still the version chosen.
// The browser copies the whole image first, which takes a while for a large one.
bool write_in_place() {
  double size = 0;
  double modified = 0;
  static char reason[kReasonCapacity];
  show_waiting(
      "Waiting for the browser to copy the image, which it writes and then puts in the "
      "image's place");
  bool copied = image_on_disk(true, &size, &modified, reason, sizeof reason);
  bool unchanged = copied && size == open_image.size && modified == open_image.modified;
  bool written =
      copied && end_write_in_place(unchanged, static_cast<double>(open_image.written_at),
                                   open_image.written, static_cast<int>(open_image.written_count));
  show_waiting("");
  return written;
}

// Whether the user let the page write to the image, asked at the click that started the run:
// a browser shows its prompt only while the click is recent.
bool may_write = false;

}  // namespace

void prepare_run() {
  may_write = image_has_writable_handle() && may_write_image();
}

void write_output(const char *text) {
  (void)std::fputs(text, stdout);
}

OutputEncoding output_encoding() {
  return kOutputUtf8Strict;
}

// The page writes UTF-8, and is never asked.
std::size_t code_page_character(const char * /*text*/, std::size_t /*available*/, bool *control) {
  *control = true;
  return 1;
}

// A page has no current directory: the files are the user's choice, named by the folder they
// were chosen in, when one was chosen whole; the settings file's, which the lines name, or
// where none was chosen, the image's, where a console run would have looked for it.
DirectoryOutcome get_current_directory(char *directory, std::size_t capacity) {
  double size = 0;
  double modified = 0;
  ChosenFile named =
      chosen_file_status(kChosenSettings, &size, &modified) ? kChosenSettings : kChosenImage;
  if (chosen_folder_name(named, directory, static_cast<int>(capacity)) == 0) {
    (void)std::snprintf(directory, capacity, ".");
  }
  return kDirectoryFound;
}

bool full_path_fits(const char * /*path*/) {
  return true;
}

const char *image_file_name() {
  static char name[kFileNameCapacity];
  return chosen_name(kChosenImage, name, kImageFileName);
}

const char *settings_file_name() {
  static char name[kFileNameCapacity];
  return chosen_name(kChosenSettings, name, kSettingsFileName);
}

// The page knows that the browser has the copy, not where it saved it, nor when.
const char *written_message() {
  return image_has_writable_handle() ? "Network information updated successfully\n"
                                     : "Network information written to a copy of %s, handed to "
                                       "the browser to download; the file chosen was not changed\n";
}

// The settings file chosen is read as the Linux program reads its own, through the same reader,
// a chunk at a time; then the rest of it, so that the run knows it read the version chosen.
SettingsOutcome lookup_settings(const char *section, SettingLookup *lookups, std::size_t count,
                                const char * /*path*/, char *reason) {
  for (std::size_t i = 0; i < count; ++i) {
    lookups[i].count = 0;
    lookups[i].value[0] = '\0';
  }
  double size = 0;
  double modified = 0;
  if (!chosen_file_status(kChosenSettings, &size, &modified)) {
    return kSettingsRead;  // none chosen: every key is missing
  }
  settings_version = kNoBytes;
  begin_reading(kChosenSettings);
  FILE *file =
      fopencookie(nullptr, "rb", cookie_io_functions_t{read_settings, nullptr, nullptr, nullptr});
  if (!file) {
    (void)std::snprintf(reason, kReasonCapacity, "%s", std::strerror(errno));
    return kSettingsUnreadable;
  }
  (void)std::setvbuf(file, nullptr, _IONBF, 0);
  bool read = read_profile_strings(file, section, lookups, count);
  (void)std::fclose(file);
  if (!read) {
    explain_read_failure(settings_error, reason);
    return kSettingsUnreadable;
  }
  return read_rest_as_chosen(kChosenSettings, size, modified, &settings_version, reason)
             ? kSettingsRead
             : kSettingsUnreadable;
}

// A browser keeps no lock between pages and programs. In its place, the image must still be the
// version chosen: by its bytes, and where the page may write to it, by its size and time on
// disk, both now and when the write is put in its place.
FILE *open_for_update(const char * /*name*/, bool *in_use, char *reason) {
  *in_use = false;
  reason[0] = '\0';
  open_image = OpenImage{};
  if (!chosen_file_status(kChosenImage, &open_image.size, &open_image.modified)) {
    return nullptr;
  }
  if (image_has_writable_handle() && !may_write) {
    (void)std::snprintf(reason, kReasonCapacity, "the browser was not allowed to write it");
    return nullptr;
  }
  show_waiting("Reading the image, to be sure that it is the version chosen");
  bool as_chosen = image_is_as_chosen(open_image.size, open_image.modified, reason);
  show_waiting("");
  if (!as_chosen) {
    return nullptr;
  }
  if (image_has_writable_handle()) {
    double size = 0;
    double modified = 0;
    if (!image_on_disk(false, &size, &modified, reason, kReasonCapacity)) {
      return nullptr;
    }
    if (size != open_image.size || modified != open_image.modified) {
      (void)std::snprintf(reason, kReasonCapacity, "%s", kChangedSinceChosen);
      return nullptr;
    }
  }
  FILE *file = fopencookie(nullptr, "rb+",
                           cookie_io_functions_t{read_image, write_image, seek_image, close_image});
  if (file) {
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
  }
  return file;
}

// The page holds the file itself, not a name that another file could take.
NameOutcome check_name(FILE * /*file*/, const char * /*name*/, char * /*reason*/) {
  return kNameLeadsToFile;
}

bool get_file_status(FILE * /*file*/, unsigned long long *size, FileTime *modified,
                     char * /*reason*/) {
  *size = static_cast<unsigned long long>(open_image.size);
  auto milliseconds = static_cast<long long>(open_image.modified);
  *modified = FileTime{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  return true;
}

// A page cannot set a file's time, and needs not: a write that the browser does not complete
// leaves the file as it was, time and all.
bool set_modification_time(FILE * /*file*/, const FileTime & /*time*/) {
  return false;
}

bool may_write_up_to(unsigned long long /*end*/) {
  return true;
}

// Where the bytes reach the file, or the download: here, once the browser has done with them. A
// download is offered even of bytes that the image holds already: the user asked for one.
bool flush_to_device(FILE * /*file*/) {
  OpenImage &image = open_image;
  bool done = image.written_count == 0;
  if (!done && image_has_writable_handle()) {
    done = writes_what_was_read() || (image.written_to_file = write_in_place());
  } else if (!done) {
    offer_download(static_cast<double>(image.written_at), image.written,
                   static_cast<int>(image.written_count));
    done = image.written_to_file = true;
  }
  image.written_count = 0;
  return done;
}

// The address grammar the console programs state, rather than that of the page's C library,
// which differs from it.
bool convert_address(const char *text, unsigned char octets[4]) {
  unsigned long long value = 0;
  if (!parse_address(text, &value)) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    octets[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
  }
  return true;
}

// What the page shows before a run, decided here rather than in the page.

namespace {

// How well a chosen file's name fits the image (`role` 0) or the settings file (1): 2 for the
// program's own name, 1 for another with its extension, such as a browser's second download of
// it, "halmere02a (1).dol"; 0 for none.
int rank_chosen_file(const char *name, int role) {
  const char *own = role == 0 ? kImageFileName : kSettingsFileName;
  if (std::strcmp(name, own) == 0) {
    return 2;
  }
  const char *extension = std::strrchr(own, '.');
  std::size_t length = std::strlen(name);
  std::size_t extension_length = std::strlen(extension);
  return length > extension_length && strcasecmp(name + length - extension_length, extension) == 0
             ? 1
             : 0;
}

// The three addresses of a network block, as its reader names them.
void name_addresses(const unsigned char *block, char *text, std::size_t capacity) {
  const unsigned char *mask = block, *gateway = block + kAddressSize,
                      *own = block + 2 * kAddressSize;
  (void)std::snprintf(text, capacity,
                      "mask %u.%u.%u.%u, gateway %u.%u.%u.%u, own address %u.%u.%u.%u", mask[0],
                      mask[1], mask[2], mask[3], gateway[0], gateway[1], gateway[2], gateway[3],
                      own[0], own[1], own[2], own[3]);
}

constexpr int kKeepFileChosenBefore = -1;
constexpr int kNoFile = -2;
int file_for_role[2];

}  // namespace

// Decides which of the files of one choice, `count` names one after another, each terminated,
// the run takes as the image and which as the settings file; chosen_file_index() then tells.
// A folder, chosen whole, gives the files of the program's own two names in it, and nothing for
// a name it lacks, as a console run in it finds; its files' names are their paths within it, so
// that nothing in a folder within it is taken. Files chosen one by one are the user's pointing:
// the program's own name is taken first, then one with its extension, and a role that none
// fits keeps the file chosen for it before. Returns the line that refuses the choice, or "".
extern "C" EMSCRIPTEN_KEEPALIVE const char *choose_files(const char *names, int count,
                                                         bool folder) {
  static char refusal[2 * kFileNameCapacity + 128];
  refusal[0] = '\0';
  for (int role = 0; role < 2; ++role) {
    int best = folder ? kNoFile : kKeepFileChosenBefore;
    int best_rank = folder ? 1 : 0;
    const char *best_name = nullptr;
    const char *name = names;
    for (int i = 0; i < count; name += std::strlen(name) + 1, ++i) {
      int rank = rank_chosen_file(name, role);
      if (rank == best_rank && best_name && refusal[0] == '\0') {
        (void)std::snprintf(refusal, sizeof refusal,
                            "Nothing was taken: \"%s\" and \"%s\" could each be the %s; choose "
                            "one of them",
                            best_name, name, role == 0 ? "image" : "settings file");
      }
      if (rank > best_rank) {
        best = i;
        best_rank = rank;
        best_name = name;
        refusal[0] = '\0';
      }
    }
    file_for_role[role] = best;
    if (refusal[0] != '\0') {
      return refusal;
    }
  }
  return refusal;
}

// The index of the file that choose_files() took as the image (`role` 0) or the settings file
// (1); -1 to keep the one chosen before, -2 for none.
extern "C" EMSCRIPTEN_KEEPALIVE int chosen_file_index(int role) {
  return file_for_role[role];
}

// What a run would use: takes each chosen file's version, then prints the three values as the
// run reads them, or the line that a run would end with.
extern "C" EMSCRIPTEN_KEEPALIVE int preview_run() {
  static NetworkSettings settings;
  previewing = true;
  double size = 0;
  double modified = 0;
  bool image_chosen = chosen_file_status(kChosenImage, &size, &modified);
  static char reason[kReasonCapacity];
  if (image_chosen && !image_is_as_chosen(size, modified, reason)) {
    print_message("Unable to open %s for update: %s\n", image_file_name(), reason);
    return kExitFailure;
  }
  read_network_settings(&settings);
  if (!image_chosen) {
    print_message("Unable to open %s for update\n", image_file_name());
    return kExitFailure;
  }
  if (size < static_cast<double>(kNetworkBlockEnd)) {
    print_message("%s is too short to hold the network block\n", image_file_name());
    return kExitFailure;
  }
  static char addresses[80];
  name_addresses(settings.network_block, addresses, sizeof addresses);
  print_message("Writes %s (NETMASK=%s, GATEWAY=%s, GCIP=%s)\n", addresses, settings.netmask,
                settings.gateway, settings.gcip);
  return kExitSuccess;
}

extern "C" EMSCRIPTEN_KEEPALIVE double network_block_offset() {
  return kNetworkBlockOffset;
}

extern "C" EMSCRIPTEN_KEEPALIVE int network_block_size() {
  return kNetworkBlockSize;
}

// The network block of an image of `size` bytes, whose bytes at network_block_offset() are
// `block`: in hex, then as the three addresses it holds.
extern "C" EMSCRIPTEN_KEEPALIVE const char *describe_network_block(double size,
                                                                   const unsigned char *block) {
  static char text[160];
  if (size < static_cast<double>(kNetworkBlockEnd)) {
    (void)std::snprintf(text, sizeof text, "none: the image ends before it");
    return text;
  }
  char *end = text;
  for (std::size_t i = 0; i < kNetworkBlockSize; ++i) {
    end += std::snprintf(end, 4, i == 0 ? "%02X" : " %02X", block[i]);
  }
  *end++ = '\n';
  name_addresses(block, end, sizeof text - static_cast<std::size_t>(end - text));
  return text;
}
