#pragma once
// Switches the whole application between the suite's light and dark looks.
void SetGalleryLook(bool dark);
