// The conversion on the main window: derives the renditions of the loaded picture and shows
// them in ImageBW, ImageG4 and ImageG8, with its two status texts.
#pragma once

// Raises what the conversion raises; the status bar then keeps Message::ConvertingToGrayscale
// and the rendition views keep what they held.
void ConvertToGrayscale();
