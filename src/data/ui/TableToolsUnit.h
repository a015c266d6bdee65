#pragma once
// Registers the table-tool dialogs with the windows that open them: the
// data-table frame's Filter and Sort buttons and the layer-selection frame's
// data modifiers (stratify, subset, file variables). The program calls it once
// at start-up, before those windows are made.
void RegisterTableToolDialogs();
