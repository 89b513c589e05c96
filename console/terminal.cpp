// The console's platform layer: the process's terminal.
// (First step: connection flag and exit only; drawing follows.)
#include <cstdlib>

#include "console/console.h"
#include "console/mirror.h"

namespace zorvik {
namespace {
bool connect_requested = false;
}  // namespace

void ConnectConsoleToTerminal() { connect_requested = true; }

void StartConnectedTerminal() {}

void HandleConsoleEvents() {}

void EndProgram(int exit_code) { std::exit(exit_code); }

}  // namespace zorvik
