/*
 * Turns a save refused for want of room into one status line and one message box for each kind of
 * bound. TellDataBoundMet asks which bound was last met and, only when that kind is still untold,
 * has the folders measured, sorted and put into words. Two flags that live as long as the process
 * hold what has been told. The holdings are measured afresh for the box, so they show the disk as
 * it is then.
 */
#include "engine/data_bound_notice.h"

#include <algorithm>
#include <cstdio>

#include "engine/frame_cycle.h"
#include "platform/data_accounts.h"
#include "platform/data_folders.h"
#include "platform/dialog_message_box.h"

namespace {

// 1 << 20 bytes make one MiB: 1572864 gives "1.5 MiB", and a few thousand bytes read "0.0 MiB".
std::string Size(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

std::string WorldsFolder() { return UserDataFolder() + "/" + WORLDS_FOLDER; }

}  // namespace

std::vector<DataFolderHolding> DataFolderHoldings() {
  // The accounts' own measure: the same walk, no link followed, that books
  // every save, so the box and the bound it reports count alike.
  std::vector<DataFolderHolding> holdings;
  for (const auto& [name, use] : MeasuredDataFolders()) holdings.push_back({WorldsFolder() + "/" + name, use.bytes});
  // Stable, so folders of equal size keep the order in which the measure listed them.
  std::stable_sort(holdings.begin(), holdings.end(),
                   [](const DataFolderHolding& a, const DataFolderHolding& b) { return a.bytes > b.bytes; });
  return holdings;
}

std::string DataBoundText(bool all, const std::string& folder, const std::vector<DataFolderHolding>& holdings) {
  std::string text;
  if (all) {
    text = "No world can save any more: the data folders of all worlds together hold as much as they may (" +
           Size(WORLDS_DATA_BYTES_LIMIT) + " or " + std::to_string(WORLDS_DATA_ENTRIES_LIMIT) + " files).";
  } else {
    text = "This world cannot save any more: its data folder " + WorldsFolder() + "/" + folder +
           " holds as much as one world may keep (" + Size(WORLD_DATA_BYTES_LIMIT) + " or " +
           std::to_string(WORLD_DATA_ENTRIES_LIMIT) + " files).";
  }
  std::int64_t total = 0;
  // The total covers every holding, also those beyond the few listed below it.
  for (const DataFolderHolding& h : holdings) total += h.bytes;
  text += "\n\nThe worlds' data folders in " + WorldsFolder() + " hold " + Size(total) + ", the largest:";
  // Only the name after the last slash is shown; for a path without one, npos + 1 wraps to 0 and
  // the whole path appears.
  for (std::size_t i = 0; i < holdings.size() && i < DATA_BOUND_FOLDERS_SHOWN; ++i)
    text += "\n" + Size(holdings[i].bytes) + "  " + holdings[i].path.substr(holdings[i].path.find_last_of('/') + 1);
  text += "\n\nTo free the room, remove the folders of worlds you no longer play (their saved games go with them).";
  return text;
}

void TellDataBoundMet() {
  static bool toldFolder = false;
  static bool toldAll = false;
  std::string folder;
  const DataBoundMet met = LastDataBoundMet(&folder);
  if (met == DataBoundMet::NONE) return;
  // One flag serves the single-world bound whichever world met it, so a second full world in the
  // same run stays untold.
  bool& told = met == DataBoundMet::ALL ? toldAll : toldFolder;
  if (told) return;
  // Set before the box opens, so a call made while it is up returns at once instead of opening
  // another.
  told = true;
  const bool all = met == DataBoundMet::ALL;
  AddStatusLine(all ? "Saves refused: the worlds' data folders are full" : "Saves refused: this world's data folder is full");
  const std::string text = DataBoundText(all, folder, DataFolderHoldings());
  // A box that grows with its text: the list of folders is read whole.
  ShowMessageBox(text.c_str(), all ? "The worlds' data folders are full" : "A world's data folder is full",
                 MESSAGE_BOX_ICON_EXCLAMATION);
}
