// The platform layer for the page: the program compiled to WebAssembly, run by a browser on the
// files its user chose. The page hands them over as Module.image and Module.settings, each with
// the File the browser gave it, the image with a FileSystemFileHandle where the browser lets a
// page write to a chosen file; and as Module.folder, the name of a folder chosen whole. Every
// call into the browser is awaited where the run makes it, so the run keeps the console
// program's order: an outcome line comes only once the browser has answered.
#include <emscripten.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "netcfg.h"
#include "platform.h"
#include "profile_reader.h"

const char kPathSeparator = '/';

namespace {

enum ChosenFile { kChosenSettings, kChosenImage };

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

// Reads up to `count` bytes at `offset` of a chosen file: the count read, or -1. A browser
// refuses to read a file that changed since it was chosen.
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
// then holds is the one written, so a second run compares against it.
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

EM_JS(int, chosen_folder_name, (char *name, int capacity), {
  return Module['folder'] ? stringToUTF8(Module['folder'], name, capacity) : 0;
});

// clang-format on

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

long long settings_position;

ssize_t read_settings(void * /*cookie*/, char *buffer, size_t size) {
  int got = read_chosen_file(kChosenSettings, static_cast<double>(settings_position), buffer,
                             static_cast<int>(size));
  if (got < 0) {
    errno = EIO;
    return -1;
  }
  settings_position += got;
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
bool write_in_place() {
  double size = 0;
  double modified = 0;
  static char reason[kReasonCapacity];
  if (!image_on_disk(true, &size, &modified, reason, sizeof reason)) {
    return false;
  }
  bool unchanged = size == open_image.size && modified == open_image.modified;
  return end_write_in_place(unchanged, static_cast<double>(open_image.written_at),
                            open_image.written, static_cast<int>(open_image.written_count));
}

}  // namespace

void prepare_run() {}

void write_output(const char *text) {
  (void)std::fputs(text, stdout);
}

OutputEncoding output_encoding() {
  return kOutputUtf8;
}

// The page writes UTF-8, and is never asked.
std::size_t code_page_character(const char * /*text*/, std::size_t /*available*/, bool *control) {
  *control = true;
  return 1;
}

// A page has no current directory: the files are the user's choice, named by the folder they
// were chosen in, when one was chosen whole.
DirectoryOutcome get_current_directory(char *directory, std::size_t capacity) {
  if (chosen_folder_name(directory, static_cast<int>(capacity)) == 0) {
    (void)std::snprintf(directory, capacity, ".");
  }
  return kDirectoryFound;
}

bool full_path_fits(const char * /*path*/) {
  return true;
}

// The settings file chosen is read as the Linux program reads its own, through the same reader,
// a chunk at a time.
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
  settings_position = 0;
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
    (void)std::snprintf(reason, kReasonCapacity,
                        "the browser could not read it; it may have changed since it was chosen");
    return kSettingsUnreadable;
  }
  return kSettingsRead;
}

// A browser keeps no lock between pages and programs. In its place, the image must still be the
// version chosen, by its size and time, both now and when the write is put in its place.
FILE *open_for_update(const char * /*name*/, bool *in_use, char *reason) {
  *in_use = false;
  reason[0] = '\0';
  open_image = OpenImage{};
  if (!chosen_file_status(kChosenImage, &open_image.size, &open_image.modified)) {
    return nullptr;
  }
  if (image_has_writable_handle()) {
    if (!may_write_image()) {
      (void)std::snprintf(reason, kReasonCapacity, "the browser was not allowed to write it");
      return nullptr;
    }
    double size = 0;
    double modified = 0;
    if (!image_on_disk(false, &size, &modified, reason, kReasonCapacity)) {
      return nullptr;
    }
    if (size != open_image.size || modified != open_image.modified) {
      (void)std::snprintf(reason, kReasonCapacity,
                          "it changed on disk after it was chosen; choose it again");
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

// Where the bytes reach the file, or the download: here, once the browser has done with them.
bool flush_to_device(FILE * /*file*/) {
  OpenImage &image = open_image;
  bool done = image.written_count == 0 || writes_what_was_read();
  if (!done && image_has_writable_handle()) {
    done = image.written_to_file = write_in_place();
  } else if (!done) {
    offer_download(static_cast<double>(image.written_at), image.written,
                   static_cast<int>(image.written_count));
    done = image.written_to_file = true;
  }
  image.written_count = 0;
  return done;
}

bool writes_in_place() {
  return image_has_writable_handle();
}

// What the page shows before a run, decided here rather than in the page.

// How well a chosen file's name fits the image (`role` 0) or the settings file (1): 2 for the
// program's own name, 1 for another with its extension, such as a browser's second download of
// it, "halmere02a (1).dol"; 0 for none. The page takes the best of each.
extern "C" EMSCRIPTEN_KEEPALIVE int rank_chosen_file(const char *name, int role) {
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
  const unsigned char *mask = block, *gateway = block + kAddressSize,
                      *own = block + 2 * kAddressSize;
  (void)std::snprintf(end, sizeof text - static_cast<std::size_t>(end - text),
                      "\nmask %u.%u.%u.%u, gateway %u.%u.%u.%u, own address %u.%u.%u.%u", mask[0],
                      mask[1], mask[2], mask[3], gateway[0], gateway[1], gateway[2], gateway[3],
                      own[0], own[1], own[2], own[3]);
  return text;
}
