// Builds the system's own data files from the readable sources.
//
//   make_sysdata SOURCE_FOLDER OUTPUT_FOLDER
//
// The preferences name the other files by their bare names: the viewer finds
// them in its program folder (OUTPUT_FOLDER here), wherever it is put.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_sysdata SOURCE_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  std::string sources = argv[1];
  std::string output = argv[2];
  bool ok = Build(sources, output, "messages.txt", "YIS.MSG", BuildMessages) &&
            Build(sources, output, "preferences.txt", "YIS.CFG", BuildPreferencesPart) &&
            Build(sources, output, "dialogues.txt", "YIS.RSC", BuildResourcePart) &&
            Build(sources, output, "sprites.txt", "YIS.SPR", BuildSpritePart) &&
            Build(sources, output, "font.txt", "YIS.FNT", BuildFontPart) &&
            Build(sources, output, "setara.txt", "setara.dat", BuildInstallScript);
  return ok ? 0 : 1;
}
