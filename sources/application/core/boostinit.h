#pragma once
// The process's locale as the application sets it up at start: the user's character
// classification (text and path conversions), the classic number format (settings and data
// files are written in it). Also offered to Python scripts.
void BoostInit();
