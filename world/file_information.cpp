/*
 * Keeps one record, zeroed at start-up, and reads two of its raw fields as yes-or-no answers.
 */
#include "world/file_information.h"

#include "little_endian.h"

FileInformation WorldFileInformation = {};

bool FileInformationFilled(const FileInformation& information) { return information.date[0] > 0; }

bool FileInformationWanted(const FileInformation& information) {
  return ReadU32LE(information.showAfterLoad) != 0;
}
