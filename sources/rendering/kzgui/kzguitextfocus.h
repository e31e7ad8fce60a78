#pragma once
// Whether a GUI text field holds the keyboard: while one does, typed keys belong to it and
// the application's own key actions (which share their keys with letters) stay quiet.
// Frame thread only.
namespace KZ {

// A field takes the keyboard focus (another field loses it) or gives it up; giving up a
// focus the field does not hold changes nothing.
void SetGUITextFocus(const void* field);
void ReleaseGUITextFocus(const void* field);
bool HasGUITextFocus();

}  // namespace KZ
