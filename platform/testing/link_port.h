// A station-link port of a test's own, so that tests running at the same
// time on this machine never hear each other's stations, and the Orvane.INI
// lines that select it on the loopback with the session's key.
#pragma once

#include <unistd.h>

#include <random>
#include <string>

inline int PrivateLinkPort() {
  static std::mt19937 random(static_cast<unsigned>(getpid()) * 2654435761u ^ std::random_device{}());
  return 20000 + static_cast<int>(random() % 40000);
}

// The key the test's stations share, unless a test gives another ("" for
// none).
constexpr char TEST_LINK_KEY[] = "the test session's key";

inline std::string LinkSettings(int port, const std::string& key = TEST_LINK_KEY) {
  std::string settings = "[network]\nport=" + std::to_string(port) + "\nbroadcast=127.255.255.255\n";
  if (!key.empty()) settings += "key=" + key + "\n";
  return settings;
}
