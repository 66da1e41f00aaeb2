// The windows are laid out for Tahoma and MS Sans Serif. Where the system has neither, the
// metric-compatible stand-ins of the Wine fonts (Debian's fonts-wine) keep every text inside
// its place; without them the system's substitute is used.
#pragma once

// Registers the stand-ins for the families that the system lacks; before any window.
void AddLayoutFonts();
