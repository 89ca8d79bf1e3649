// Writes the network block into the image in the current directory.
#include <cstdio>
#include <cstring>

#include "netcfg.h"
#include "output.h"
#include "platform.h"

namespace {

bool read_network_block(FILE *image, unsigned char *block) {
  return std::fseek(image, kNetworkBlockOffset, SEEK_SET) == 0 &&
         std::fread(block, 1, kNetworkBlockSize, image) == kNetworkBlockSize;
}

// How far a write of the block got.
enum BlockWrite {
  kBlockOnDevice,      // written whole and flushed to the storage device
  kBlockRefusedWhole,  // not one byte reached the file, and no flush was tried
  kBlockFailed,        // some bytes reached the file, or a flush failed
};

BlockWrite write_network_block(FILE *image, const unsigned char *block) {
  std::clearerr(image);
  if (std::fseek(image, kNetworkBlockOffset, SEEK_SET) != 0) {
    return kBlockRefusedWhole;
  }
  // The stream is unbuffered: what fwrite counts has reached the file.
  std::size_t written = std::fwrite(block, 1, kNetworkBlockSize, image);
  if (written == 0) {
    return kBlockRefusedWhole;
  }
  return written == kNetworkBlockSize && flush_to_device(image) ? kBlockOnDevice : kBlockFailed;
}

// Whether the image's time is no longer `modified`, the one read before the write; a time that
// cannot be read may have moved.
bool time_moved(FILE *image, const FileTime &modified) {
  static char reason[kReasonCapacity];
  unsigned long long size = 0;
  FileTime now{};
  return !get_file_status(image, &size, &now, reason) || now.seconds != modified.seconds ||
         now.nanoseconds != modified.nanoseconds;
}

// Puts the original bytes back after a write of the block that failed, or that went to a file
// the name no longer leads to. Done when they are surely on the device: written again and
// flushed, or never replaced (both writes refused whole). Once a flush has failed, reading the
// file back proves nothing: Linux reports a write-back error once to each open file and then
// serves reads from its cache, whatever the device holds.
bool put_back_network_block(FILE *image, BlockWrite failed, const unsigned char *original,
                            const FileTime &modified) {
  BlockWrite put_back = write_network_block(image, original);
  bool sure = put_back == kBlockOnDevice;
  if (!sure && failed == kBlockRefusedWhole && put_back == kBlockRefusedWhole) {
    unsigned char now[kNetworkBlockSize];
    sure = read_network_block(image, now) && std::memcmp(now, original, kNetworkBlockSize) == 0 &&
           flush_to_device(image);
  }
  // Backup and sync tools take a new time for a change: the old one goes back with the bytes,
  // where the user may set it (as the file's owner), and to the device with them. Linux moves
  // the time before a write, and keeps it moved when the write is then refused for want of
  // space, though no byte changed; so it is the time itself that tells. One that has not moved
  // is left alone: setting it would still show watchers a change.
  if (sure && time_moved(image, modified) && set_modification_time(image, modified)) {
    (void)flush_to_device(image);
  }
  return sure;
}

constexpr char kUnableToWrite[] = "Unable to write network information to %s\n";

// Ends the patch with its outcome line, which names the image and then `detail`, if any; the
// image, if still open, has nothing of ours to lose.
int fail(FILE *image, const char *format, const char *detail = "") {
  if (image) {
    (void)std::fclose(image);
  }
  print_message(format, image_file_name(), detail);
  return kExitFailure;
}

}  // namespace

int patch_network_block(const NetworkSettings &settings) {
  // Never created, never truncated, and only a regular file: a device or a pipe is no image.
  // Held against other runs from before the original bytes are read until after the close, so
  // that a run that puts them back can never undo another run's block.
  bool in_use = false;
  static char reason[kReasonCapacity];
  FILE *image = open_for_update(image_file_name(), &in_use, reason);
  if (in_use) {
    return fail(image, "%s is in use by another program; nothing was written\n");
  }
  constexpr char kUnableToOpenWhy[] = "Unable to open %s for update: %s\n";
  if (!image) {
    return fail(image, reason[0] != '\0' ? kUnableToOpenWhy : "Unable to open %s for update\n",
                reason);
  }
  unsigned long long size = 0;
  FileTime modified{};
  if (!get_file_status(image, &size, &modified, reason)) {
    return fail(image, kUnableToOpenWhy, reason);
  }
  // A file that ends before the block would be extended, which cannot be what anyone wants of
  // an executable image.
  if (size < kNetworkBlockEnd) {
    return fail(image, "%s is too short to hold the network block\n");
  }
  // The block is written whole or not at all: a write that a file size limit would cut short is
  // not begun, and one that still fails part-way has the bytes it replaced put back.
  unsigned char original[kNetworkBlockSize];
  if (!may_write_up_to(kNetworkBlockEnd) || !read_network_block(image, original)) {
    return fail(image, kUnableToWrite);
  }
  BlockWrite written = write_network_block(image, settings.network_block);
  // Written is only what the name leads to at the end: a new image renamed into place meanwhile,
  // by a build step or a sync client, holds its old block.
  NameOutcome named =
      written == kBlockOnDevice ? check_name(image, image_file_name(), reason) : kNameLeadsToFile;
  if (written == kBlockOnDevice && named == kNameLeadsToFile) {
    // A close that fails now loses nothing.
    (void)std::fclose(image);
    print_message(written_message(), image_file_name());
    return kExitSuccess;
  }
  bool put_back = put_back_network_block(image, written, original, modified);
  // The file written may live on under another name: a backup, or a sync client's copy.
  if (named == kNameLeadsToOtherFile) {
    return fail(image, put_back ? "%s was replaced while it was written; the file that now has "
                                  "its name was not changed\n"
                                : "%s was replaced while it was written; the file that now has "
                                  "its name was not changed, but the network block of the file "
                                  "written may be changed\n");
  }
  if (named == kNameLeadsToNoFile) {
    return fail(image, put_back ? "%s was removed or renamed while it was written; no file has "
                                  "its name now, and the file written has its old block back\n"
                                : "%s was removed or renamed while it was written; no file has "
                                  "its name now, and the network block of the file written may "
                                  "be changed\n");
  }
  if (!put_back) {
    return fail(image,
                "Unable to write network information to %s, nor to put back what it held: its "
                "network block may be changed\n");
  }
  if (named == kNameUnknown) {
    return fail(image, "Unable to write network information to %s: %s\n", reason);
  }
  return fail(image, kUnableToWrite);
}
