// A station-link port of a test's own, so that tests running at the same
// time on this machine never hear each other's stations, and the Orvane.INI
// lines that select it on the loopback.
#pragma once

#include <unistd.h>

#include <random>
#include <string>

inline int PrivateLinkPort() {
  static std::mt19937 random(static_cast<unsigned>(getpid()) * 2654435761u ^ std::random_device{}());
  return 20000 + static_cast<int>(random() % 40000);
}

inline std::string LinkSettings(int port) {
  return "[network]\nport=" + std::to_string(port) + "\nbroadcast=127.255.255.255\n";
}
