// A station-link port of a test's own, so that tests running at the same
// time on this machine never hear each other's stations, the Orvane.INI
// lines that select it on the loopback with the session's key, and a
// listener on it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/station_link.h"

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

// A listener of a test's own on the link's port, as anyone on the network
// could be: it hears every datagram the stations send and can send any of
// them again, as it was or changed. Loopback only.
class LinkEar {
 public:
  using Datagram = std::vector<std::uint8_t>;

  explicit LinkEar(int port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~LinkEar() {
    if (fd_ >= 0) close(fd_);
  }
  LinkEar(const LinkEar&) = delete;
  LinkEar& operator=(const LinkEar&) = delete;

  bool open() const { return fd_ >= 0; }

  // Everything heard since the last call, oldest first.
  std::vector<Datagram> Heard() {
    std::vector<Datagram> heard;
    Datagram buffer(65536);
    for (;;) {
      const ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0) break;
      heard.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    return heard;
  }

  // The text datagram of `from` whose text is `text`, among `heard`; empty
  // when there is none.
  static Datagram TextFrom(const std::vector<Datagram>& heard, const std::string& from, const std::string& text) {
    for (const Datagram& d : heard) {
      const std::size_t textAt = LINK_HEAD_SIZE + 2;
      if (d.size() != textAt + text.size() + LINK_TAG_SIZE || d[LINK_KIND_AT] != LINK_TEXT) continue;
      const std::string sender(reinterpret_cast<const char*>(d.data() + LINK_FROM_AT),
                               strnlen(reinterpret_cast<const char*>(d.data() + LINK_FROM_AT), STATION_NAME_SIZE));
      if (sender == from && std::equal(text.begin(), text.end(), d.begin() + textAt)) return d;
    }
    return {};
  }

  // Sends `datagram` to the stations on the loopback, as they send theirs.
  bool Send(const Datagram& datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(0x7FFFFFFF);
    return sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(datagram.size());
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};
