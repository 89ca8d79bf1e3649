// The files of a console program, Linux's and Windows': found by their own names in the current
// directory, and written in place.
#include "netcfg.h"
#include "platform.h"

const char *image_file_name() {
  return kImageFileName;
}

const char *settings_file_name() {
  return kSettingsFileName;
}

const char *written_message() {
  return "Network information updated successfully\n";
}
