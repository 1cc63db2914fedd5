#include "platform/desktop_link.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The name of a mailto header ("attach" in "?attach=..."), its %XX escapes
// decoded and in lower case.
std::string HeaderName(const char* from, const char* to) {
  std::string name;
  for (const char* c = from; c < to; ++c) {
    char ch = *c;
    if (ch == '%' && to - c >= 3 && std::isxdigit(static_cast<unsigned char>(c[1])) &&
        std::isxdigit(static_cast<unsigned char>(c[2]))) {
      const char hex[3] = {c[1], c[2], 0};
      ch = static_cast<char>(std::strtol(hex, nullptr, 16));
      c += 2;
    }
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  }
  return name;
}

// Mail programs take "attach=", "attachment=" and the like as files of
// this computer to send along: no world may name one.
bool NamesAnAttachment(const char* url) {
  if (strncasecmp(url, "mailto:", 7) != 0) return false;
  const char* at = std::strchr(url, '?');
  while (at != nullptr) {
    const char* start = at + 1;
    const char* end = start + std::strcspn(start, "&;");
    const char* equals = std::strchr(start, '=');
    const char* nameEnd = equals != nullptr && equals < end ? equals : end;
    if (HeaderName(start, nameEnd).find("attach") != std::string::npos) return true;
    at = *end != 0 ? end : nullptr;
  }
  return false;
}

}  // namespace

bool IsAllowedLinkScheme(const char* url) {
  if (url == nullptr) return false;
  static const char* const kSchemes[] = {"http:", "https:", "mailto:", "ftp:"};
  bool known = false;
  for (const char* scheme : kSchemes) {
    if (strncasecmp(url, scheme, std::strlen(scheme)) == 0) known = true;
  }
  if (!known) return false;
  for (const char* p = url; *p; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  }
  return !NamesAnAttachment(url);
}

bool OpenLinkOnDesktop(const char* url) {
  if (!IsAllowedLinkScheme(url)) return false;
  const char* opener = std::getenv("ORVANE_LINK_OPENER");
  if (opener == nullptr || *opener == '\0') opener = "xdg-open";
  char* argv[] = {const_cast<char*>(opener), const_cast<char*>(url), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0) return false;
  // Each opener is collected the moment it ends, however long it stays (some
  // wait for the browser they started), so none is ever left as a zombie.
  // The bridge libraries stay loaded once loaded, so this code outlives the
  // wait.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
