// The program keeps no state between runs. Qt's file dialogs would keep theirs (history, last
// folder, view mode) in a settings file of the user's; this gives them a place that holds
// nothing and takes nothing, so every run starts afresh in the current folder.
#pragma once

// Before the first file dialog is made.
void KeepNoSettings();
