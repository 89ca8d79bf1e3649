// The address conversion of the platforms whose C library has inet_aton, the parser that
// inet_addr uses and that tells a failure from 255.255.255.255: Linux.
#include <arpa/inet.h>

#include <cstring>

#include "platform.h"

bool convert_address(const char *text, unsigned char octets[4]) {
  in_addr address{};
  if (inet_aton(text, &address) == 0) {
    return false;
  }
  // s_addr is already in network byte order: its bytes in memory are the octets in order.
  std::memcpy(octets, &address.s_addr, 4);
  return true;
}
