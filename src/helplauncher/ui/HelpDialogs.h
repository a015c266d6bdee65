#pragma once
// The questions the help launcher asks through windows: where the viewer program
// is when it cannot be found.
class QWidget;
class TRynHelp;

// Sets the launcher's OnLocateViewer to ask "The help program could not be found.
// Do you want locate it now?" (through the program's reporter) and, on Yes, to
// let the user pick the program.
void InstallHelpLauncherDialogs(TRynHelp& launcher, QWidget* parent = nullptr);

// The launcher of dialogs opened without a help callback: one for the program,
// reusing a running viewer and asking for the viewer when it cannot be found.
TRynHelp& DialogHelpLauncher();
