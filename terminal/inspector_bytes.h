// The key inspector (dialogue/key_inspector.h) on a Unix terminal: the
// first field of each keystroke's line is the bytes the terminal sent for
// it, as the terminal key source decoded them. No heap.
#ifndef ZORVIK_TERMINAL_INSPECTOR_BYTES_H_
#define ZORVIK_TERMINAL_INSPECTOR_BYTES_H_

#include "dialogue/key_inspector.h"
#include "terminal/key_source.h"

namespace zorvik {

// Runs the inspector (RunKeyInspectorWith) and returns the exit status.
// keys is the key source attached to the keyboard service, asked for the
// bytes of each keystroke; nullptr shows "(no bytes)" for every one.
int RunKeyInspector(const TerminalKeySource* keys, InspectorOutput how, int output, int error);

}  // namespace zorvik

#endif  // ZORVIK_TERMINAL_INSPECTOR_BYTES_H_
