// Builds the system's own data files from the readable sources.
//
//   make_sysdata SOURCE_FOLDER OUTPUT_FOLDER [RECORD_FOLDER]
//   make_sysdata --names SOURCE_FOLDER HEADER_FOLDER
//
// The second form writes the headers the program is compiled with: the
// message names (HEADER_FOLDER/sysdata/message_names.h) and the dialogues a
// world may supply (sysdata/worlds_dialogues.h). A header that would not
// change is left as it is, so nothing is compiled again for nothing.
//
// The preferences name the other files by their bare names: the viewer finds
// them in its program folder (OUTPUT_FOLDER here), wherever it is put.
//
// Every file is built before any is written, so a source with a mistake
// leaves the program folder as it was. The preferences (YIS.CFG) are also
// where the viewer's Save Settings writes: RECORD_FOLDER keeps a copy of the
// preferences this tool last wrote there, and a YIS.CFG that differs from
// that copy holds what the user saved. It stays; the preferences built now go
// beside it as YIS.CFG.new when they are new, and the tool says so once for
// each change of them.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "sysdata/sysdata_build.h"
#include "sysdata/sysdata_part.h"

namespace {

using Builder = bool (*)(const SourceFile&, std::vector<std::uint8_t>*, std::string*);

constexpr char kPreferences[] = "YIS.CFG";

struct Built {
  const char* fileName;
  std::vector<std::uint8_t> bytes;
};

bool Fail(const std::string& what) {
  std::fprintf(stderr, "make_sysdata: %s\n", what.c_str());
  return false;
}

bool Build(const std::string& sources, const char* sourceName, const char* fileName, Builder build,
           std::vector<Built>* out) {
  SourceFile source;
  std::string error;
  Built built{fileName, {}};
  if (!ReadSourceFile(sources + "/" + sourceName, &source, &error)) return Fail(error);
  if (!build(source, &built.bytes, &error)) return Fail(error);
  out->push_back(std::move(built));
  return true;
}

bool BuildMessages(const SourceFile& source, std::vector<std::uint8_t>* out, std::string* error) {
  MessageTable table;
  return ReadMessageTable(source, &table, error) && BuildMessagePart(table, out, error);
}

// The file's bytes as text: 1 read, 0 there is none, -1 unreadable.
int ReadWhole(const std::string& path, std::string* text) { return ReadFileText(path.c_str(), text); }

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  return WriteBytesToFile(path, bytes, &error) || Fail(error);
}

// Writes the preferences unless the program folder's YIS.CFG holds what the
// user saved since this tool last wrote it (or the record of that is lost).
bool WritePreferences(const std::string& output, const std::string& record, const std::vector<std::uint8_t>& bytes) {
  const std::string target = output + "/" + kPreferences;
  const std::string written = record + "/" + kPreferences;
  const std::string built(bytes.begin(), bytes.end());
  std::string there, last;
  const int thereRead = ReadWhole(target, &there);
  const int lastRead = record.empty() ? 0 : ReadWhole(written, &last);
  const bool untouched = thereRead == 0 || there == built || (lastRead == 1 && there == last);
  if (untouched) {
    if (!Write(target, bytes)) return false;
    return record.empty() || Write(written, bytes);
  }
  // Nothing new to ship: the user's preferences are all there is to keep.
  if (lastRead == 1 && last == built) return true;
  const std::string why = thereRead < 0         ? "it cannot be read"
                          : lastRead == 1       ? "it holds preferences saved since the build wrote it"
                                                : "this build tree has no record of writing it";
  // The note comes once for each change of the shipped preferences: the
  // record keeps what was last offered, so a rebuild for another source says
  // nothing again (and does not bring back a .new the user deleted).
  const std::string offered = record + "/" + kPreferences + ".offered";
  std::string lastOffered;
  if (!record.empty() && ReadWhole(offered, &lastOffered) == 1 && lastOffered == built) return true;
  if (!Write(target + ".new", bytes)) return false;
  if (!record.empty() && !Write(offered, bytes)) return false;
  // The file is binary: it is taken whole or not at all.
  std::printf("make_sysdata: kept %s: %s. The preferences this build ships are in %s.new. To use them, rename it "
              "to %s, which replaces the settings saved there; to keep those settings, delete it.\n",
              target.c_str(), why.c_str(), target.c_str(), kPreferences);
  return true;
}

// Writes `text` to `path` unless it holds that already.
bool WriteHeader(const std::string& path, const std::string& text) {
  std::string there;
  if (ReadWhole(path, &there) == 1 && there == text) return true;
  return Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

int WriteNames(const std::string& sources, const std::string& headers) {
  SourceFile messages, dialogues;
  std::string error;
  MessageTable table;
  MessageNames names;
  std::vector<std::string> worlds;
  if (!ReadSourceFile(sources + "/messages.txt", &messages, &error) ||
      !ReadMessageTable(messages, &table, &error, &names) ||
      !ReadSourceFile(sources + "/dialogues.txt", &dialogues, &error) ||
      !ReadWorldsDialogues(dialogues, &worlds, &error)) {
    Fail(error);
    return 1;
  }
  // The build makes the folder.
  const std::string folder = headers + "/sysdata";
  const bool ok = WriteHeader(folder + "/message_names.h", MessageNamesHeader(names)) &&
                  WriteHeader(folder + "/worlds_dialogues.h", WorldsDialoguesHeader(worlds));
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--names") return WriteNames(argv[2], argv[3]);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_sysdata SOURCE_FOLDER OUTPUT_FOLDER [RECORD_FOLDER]\n"
                         "       make_sysdata --names SOURCE_FOLDER HEADER_FOLDER\n");
    return 2;
  }
  const std::string sources = argv[1];
  const std::string output = argv[2];
  const std::string record = argc == 4 ? argv[3] : "";
  std::vector<Built> files;
  const bool built = Build(sources, "messages.txt", "YIS.MSG", BuildMessages, &files) &&
                     Build(sources, "preferences.txt", kPreferences, BuildPreferencesPart, &files) &&
                     Build(sources, "dialogues.txt", "YIS.RSC", BuildResourcePart, &files) &&
                     Build(sources, "sprites.txt", "YIS.SPR", BuildSpritePart, &files) &&
                     Build(sources, "font.txt", "YIS.FNT", BuildFontPart, &files) &&
                     Build(sources, "setara.txt", "setara.dat", BuildInstallScript, &files);
  if (!built) return 1;
  for (const Built& file : files) {
    const bool ok = std::string(file.fileName) == kPreferences ? WritePreferences(output, record, file.bytes)
                                                  : Write(output + "/" + file.fileName, file.bytes);
    if (!ok) return 1;
  }
  return 0;
}
