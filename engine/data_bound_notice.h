// Telling the user that a world's save failed for a full bound of the
// worlds' data folders (platform/data_folders.h): once a run for each bound,
// in a box and a status line, saying which bound it is, how much the data
// folders hold and where, the largest first, so that the user can free the
// room. Without it a world's saves would fail one after another unseen,
// and one world's data would keep every other world from saving.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Says the bound the last refused change met, when it is one not yet said
// this run; nothing else. Called after a world's file operation.
void TellDataBoundMet();

// One data folder as the box lists it.
struct DataFolderHolding {
  std::string path;
  std::int64_t bytes = 0;
};
// The worlds' data folders on the disk now, the largest first.
std::vector<DataFolderHolding> DataFolderHoldings();
// The box's text for a bound (of all folders when `all`, else that of the
// data folder `folder`), listing at most DATA_BOUND_FOLDERS_SHOWN folders.
constexpr int DATA_BOUND_FOLDERS_SHOWN = 5;
std::string DataBoundText(bool all, const std::string& folder, const std::vector<DataFolderHolding>& holdings);
