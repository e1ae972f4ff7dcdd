// The pictures of the Metro dialogs, registered in the program's resource
// table when the program starts (icons as RCDATA PNG, expand-button glyphs as
// RT_BITMAP BMP files with magenta standing for transparent).
#pragma once

// Answers whether the pictures are registered. Calling it also keeps the unit
// that draws them in every program that shows a Metro dialog.
bool MetroResourcesRegistered();
