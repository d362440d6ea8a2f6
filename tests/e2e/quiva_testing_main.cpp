// The application as the end-to-end tests drive it: the real shell with its test seams.
#include "shell/shell.h"

int main(int argc, char** argv) { return quiva::shell::run(argc, argv); }
