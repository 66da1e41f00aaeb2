// What the metafile helper may not do once it has set itself up: change any file, start a
// program or a process, open a socket, or signal or trace another process. Reading stays
// allowed: the font libraries read fonts and their configuration while text is drawn.
#pragma once

// Installs the system call filter for this process and every thread it starts; false when
// it cannot be installed.
bool ConfineThisProcess();
