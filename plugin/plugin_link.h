// NPORVN32: the link between a plug-in instance and its viewer process.
//
// The viewer runs as its own program with its frame inside our window; the
// two talk through window messages (platform/window_message.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "include/plugin_messages.h"
#include "platform/child_process.h"
#include "platform/window_message.h"
#include "plugin/plugin_instance.h"

// How long the plug-in waits for a started viewer to answer: it loads the
// whole world first, which takes a while for a large one.
constexpr int VIEWER_HELLO_TIME_LIMIT_MS = 60000;

// Starts the viewer on a completely saved stream and waits for its answer.
// Starts nothing without a saved file, a plug-in window or a usable program.
void LaunchViewer(PluginInstance* record);

// Asks the viewer to close (up to 11 times, a second each), sealed with the
// run's link (no request at all without one), ends it when it does not, and
// forgets the process.
void StopViewer(ProcessId process, WindowHandle viewer, SealedLink* link);

// `baseUrl` from a stream's URL: cut at its last "/", else its last "\".
// A URL that does not fit leaves the base empty.
void SetBaseUrl(PluginInstance* record, const char* url);

// The viewer's program path and arguments for a plug-in window and a saved
// world, built from the preference "path". False (nothing to start), with the
// reason in `why` when given, when the folder does not exist, holds no
// program, or the command line would not fit its 259 characters.
struct ViewerStart {
  char program[4096];    // the Linux path of Orvane.EXE
  char folder[4096];     // its folder: the viewer's current folder
  char pluginSwitch[32]; // "/plugin:" and the window handle
  char commandLine[260]; // the whole line as the viewer reads it
};
bool BuildViewerStart(WindowHandle pluginWindow, const char* tempFile, ViewerStart* out,
                      std::string* why = nullptr);

// The URL a viewer's link request asks the browser for: a URL beginning with
// "/" or "\" goes behind the base; any other stays as it is, one without a
// scheme ("b.zwd") for the browser to resolve against the page. False when
// the result does not fit `size` or is no link the browser may open for a
// world.
bool ResolveLinkUrl(const char* baseUrl, const char* url, char* out, std::size_t size);
