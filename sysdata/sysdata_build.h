// The system's own data files, built from the readable sources in sysdata/.
//
//   messages.txt     -> YIS.MSG  system messages (tag "MESS"), record k = message k
//   preferences.txt  -> YIS.CFG  the preferences part (tag "CNFG")
//   dialogues.txt    -> YIS.RSC  the system resources (tag "RESC")
//   sprites.txt      -> YIS.SPR  the system sprites (tag "SPRT")
//   font.txt         -> YIS.FNT  the font part (tag "FONT")
//   setara.txt       -> setara.dat  the installation script SETARA.EXE runs
//
// Every source is plain text: a line starting with "# " (or a lone "#") is a
// comment, blank lines are skipped; the preferences also allow a comment
// after a field. A builder that meets a line it cannot read stops with an error
// naming the file and line, so a mistake fails the build instead of shipping a
// broken part.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One meaningful line of a source file, with its line number for errors.
struct SourceLine {
  int number;
  std::string text;
};

struct SourceFile {
  std::string name;  // for error texts
  std::vector<SourceLine> lines;
};

// Reads `path`, dropping comment and blank lines (a line of the message table
// keeps its trailing spaces; other sources lose them). False with `error` set
// when the file cannot be read.
bool ReadSourceFile(const std::string& path, SourceFile* out, std::string* error);

// Splits on spaces and tabs.
std::vector<std::string> SplitWords(const std::string& text);

// A whole-word integer: decimal with optional '-', or 0x hexadecimal.
bool ParseSourceInteger(const std::string& word, std::int64_t* value);

// Turns the escapes \\ \t \n \r \xHH into their bytes. False (with `error`)
// for an unknown escape, a lone trailing backslash or a NUL byte.
bool UnescapeText(const std::string& in, std::string* out, std::string* error);

// The message table: number -> text. Numbers 0..3099, each at most once.
using MessageTable = std::map<int, std::string>;
// Each message's name ("" for a family member, read by its family's first
// member's name plus an index) and whether a world may word it.
struct MessageName {
  std::string name;
  bool worlds = false;
};
using MessageNames = std::map<int, MessageName>;
bool ReadMessageTable(const SourceFile& source, MessageTable* out, std::string* error,
                      MessageNames* names = nullptr);
// The generated header of the message names (sysdata/message_names.h in the
// build's generated folder).
std::string MessageNamesHeader(const MessageNames& names);

bool BuildMessagePart(const MessageTable& messages, std::vector<std::uint8_t>* out,
                      std::string* error);
// The preferences name the system's files and libraries by bare names: the
// viewer finds them in its program folder wherever that folder is, so a copied
// or moved program folder runs as it is.
bool BuildPreferencesPart(const SourceFile& source, std::vector<std::uint8_t>* out,
                          std::string* error);
bool BuildResourcePart(const SourceFile& source, std::vector<std::uint8_t>* out,
                       std::string* error);
// The dialogue names a world may supply ("world NAME" lines of the dialogue
// source), each at most once.
bool ReadWorldsDialogues(const SourceFile& source, std::vector<std::string>* names, std::string* error);
// The generated header of those names (sysdata/worlds_dialogues.h).
std::string WorldsDialoguesHeader(const std::vector<std::string>& names);
bool BuildSpritePart(const SourceFile& source, std::vector<std::uint8_t>* out,
                     std::string* error);
bool BuildFontPart(const SourceFile& source, std::vector<std::uint8_t>* out, std::string* error);
// The script's lines as they are; a line too long for the installer, a macro
// without its closing "%", or a "files" count that differs from the copies
// of its section, is an error.
bool BuildInstallScript(const SourceFile& source, std::vector<std::uint8_t>* out, std::string* error);

// "file:line: what" for a builder's error.
std::string SourceError(const SourceFile& source, const SourceLine& line, const std::string& what);
