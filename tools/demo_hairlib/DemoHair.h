#pragma once
// The demonstration hair library: a handful of hairstyles drawn by code and
// stored into a hair library, placed to fit the demonstration portrait.
#include <string>

namespace pel::demo {

// Fills the library file (created when missing) with the demonstration
// hairstyles. Does nothing to a library that already holds hairstyles.
// Returns the number of hairstyles stored, or -1 with a text in *error.
int FillDemoHairLibrary(const std::string& libraryFile, std::string* error = nullptr);

// Draws every demonstration hairstyle on the portrait at its placement, side
// by side in one picture (for checking the drawing). False when a file fails.
bool RenderDemoPreview(const std::string& portrait, const std::string& out);

// How many hairstyles FillDemoHairLibrary stores into an empty library.
int DemoHairstyleCount();

}  // namespace pel::demo
