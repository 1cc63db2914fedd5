#include "platform/desktop_link.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

std::mutex g_children_lock;
std::vector<pid_t> g_children;

// Openers normally end at once, having handed the link on; the finished ones
// are collected at the next link so that none is left as a zombie for long.
void CollectFinishedOpeners() {
  std::lock_guard<std::mutex> lock(g_children_lock);
  for (auto it = g_children.begin(); it != g_children.end();) {
    int status = 0;
    pid_t done = waitpid(*it, &status, WNOHANG);
    it = done == 0 ? it + 1 : g_children.erase(it);
  }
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
  return true;
}

bool OpenLinkOnDesktop(const char* url) {
  if (!IsAllowedLinkScheme(url)) return false;
  CollectFinishedOpeners();
  const char* opener = std::getenv("ORVANE_LINK_OPENER");
  if (opener == nullptr || *opener == '\0') opener = "xdg-open";
  char* argv[] = {const_cast<char*>(opener), const_cast<char*>(url), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0) return false;
  std::lock_guard<std::mutex> lock(g_children_lock);
  g_children.push_back(child);
  return true;
}
