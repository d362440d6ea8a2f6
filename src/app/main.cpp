// The quiva program: the desktop shell around the web front end.
#include "shell/shell.h"

int main(int argc, char** argv) { return quiva::shell::run(argc, argv); }
