#include "shell/application.h"

int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv); }
