#pragma once

class QWidget;

namespace lexovo {

// What the program adds so that its windows behave on the desktops users have, beyond X11 with
// a window manager: screen readers over AT-SPI see the main window as the one frame and its
// panels as plain panels, are told which dialogs are modal and read the text of the labels that
// show what the program found, and on Wayland, where the toolkit may draw the title bar itself and
// offers Maximise even on a fixed-size window, maximising changes nothing and ends nothing.
// Call once, after the application object exists and before any window shows.
void integrateWithDesktop();

// The window a message box belongs to: the main window while it is shown, so that the box is
// placed over it and the desktop treats it as the window's dialog; none before it shows.
QWidget* messageBoxParent();

} // namespace lexovo
