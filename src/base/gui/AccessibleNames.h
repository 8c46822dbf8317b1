#pragma once

class QWidget;

namespace bw {

// Names every control of a window the way a screen reader should say it. A field takes the label in front of
// it or above it as its buddy (so the name follows the label when the language changes); a button that shows
// only a picture, or a field without a label, takes its tool tip, or else the console text given with
// speakAs(); a list, table, text area or calendar without any of these takes the title of its tab page or
// group. A control named on purpose (setAccessibleName) is left as it is.
void nameControls(QWidget *window);

// The console text (by its name in the catalogue) a screen reader says for a control that has neither a
// label nor a tool tip.
void speakAs(QWidget *control, const char *consoleTextName);

// Names the controls of every window when it is shown, and renews a name taken from a tool tip when the tool
// tip changes (an application-wide watcher, installed once).
void nameControlsOfEveryWindow();

} // namespace bw
