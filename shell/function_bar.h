// The labels of a proportional input device's function buttons: the texts
// of the button items of a world's dialogue (by default "PROP_MENU0"). The
// main frame keeps eight; they are read again only when the dialogue's name
// changes.
#pragma once

#include <cstdint>
#include <string>

constexpr int FUNCTION_BAR_LABELS = 8;

// Relabels from the named dialogue when the name differs from the last one
// the labels came from and the world has such a dialogue (service slot 59).
void SetFunctionBarLabels(const char* name);
// The engine's and the scripts' relabelling: from the current menu
// dialogue's name.
void SetFunctionBarLabelsFromMenu();
// The item walk from a dialogue's own record.
void FillFunctionBarLabels(const std::uint8_t* dialogue, int counter);
// Stores label i (0 to 7); 0.
int SetFunctionBarLabel(int i, const char* text);

// The labels and the name they were taken from ("UNKNOWN" at start).
const std::string& FunctionBarLabel(int i);
extern char FunctionBarSource[256];
