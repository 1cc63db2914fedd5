// Builds the system's own data files from the readable sources.
//
//   make_sysdata SOURCE_FOLDER OUTPUT_FOLDER
//
// The preferences name the other files by their place in OUTPUT_FOLDER (the
// program folder), so that the viewer finds them from any current folder.
#include <cstdio>
#include <string>
#include <vector>

#include "sysdata/sysdata_build.h"
#include "sysdata/sysdata_part.h"

namespace {

using Builder = bool (*)(const SourceFile&, std::vector<std::uint8_t>*, std::string*);

bool Fail(const std::string& what) {
  std::fprintf(stderr, "make_sysdata: %s\n", what.c_str());
  return false;
}

bool Build(const std::string& sources, const std::string& output, const char* sourceName,
           const char* fileName, Builder build) {
  SourceFile source;
  std::string error;
  std::vector<std::uint8_t> bytes;
  if (!ReadSourceFile(sources + "/" + sourceName, &source, &error)) return Fail(error);
  if (!build(source, &bytes, &error)) return Fail(error);
  if (!WriteBytesToFile(output + "/" + fileName, bytes, &error)) return Fail(error);
  return true;
}

bool BuildMessages(const SourceFile& source, std::vector<std::uint8_t>* out, std::string* error) {
  MessageTable table;
  return ReadMessageTable(source, &table, error) && BuildMessagePart(table, out, error);
}

SystemFileNames g_names;

bool BuildPreferences(const SourceFile& source, std::vector<std::uint8_t>* out,
                      std::string* error) {
  return BuildPreferencesPart(source, g_names, out, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: make_sysdata SOURCE_FOLDER ABSOLUTE_OUTPUT_FOLDER\n");
    return 2;
  }
  std::string sources = argv[1];
  std::string output = argv[2];
  g_names.programFolder = WindowsFolderOf(output);
  if (g_names.programFolder.size() + 12 > 79) {
    std::fprintf(stderr,
                 "make_sysdata: warning: %s is too deep for 79-character paths; the "
                 "preferences name the system files without their folder\n",
                 output.c_str());
  }
  bool ok = Build(sources, output, "messages.txt", "YIS.MSG", BuildMessages) &&
            Build(sources, output, "preferences.txt", "YIS.CFG", BuildPreferences) &&
            Build(sources, output, "dialogues.txt", "YIS.RSC", BuildResourcePart) &&
            Build(sources, output, "sprites.txt", "YIS.SPR", BuildSpritePart) &&
            Build(sources, output, "font.txt", "YIS.FNT", BuildFontPart);
  return ok ? 0 : 1;
}
