#pragma once
// Registers the table-tool dialogs with the windows that open them: the
// data-table frame's Filter and Sort buttons and the layer-selection frame's
// data modifiers (stratify, subset, file variables). The program calls it once
// at start-up, before those windows are made.
void RegisterTableToolDialogs();

class TDataModuleGlobal;
// Connects the dialogs to the data module: saving from Create New File, the
// column check of a table save, reading tables for the file variables dialog
// and the links dialog's files. RegisterTableToolDialogs calls it with the
// module of the moment; call it again once the module exists.
void InstallTableToolServices(TDataModuleGlobal* module);
