// The desktop shell on GTK 3 and WebKitGTK: the application, its window "main", the web view
// with the embedded front end, the bridge to the command dispatcher and the plugins.
#pragma once

namespace quiva::shell {

// The whole program: assembles the application, runs its event loop and returns the exit
// status once the loop ends. Fatal start-up failures end the process with code 101.
int run(int argc, char** argv);

}  // namespace quiva::shell
