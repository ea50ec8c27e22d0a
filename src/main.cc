/*
 * Entry point: hands the command line to pallimo::run and returns its exit code.
 */
#include "platform/wx/app_main.h"

int main(int argc, char** argv) { return pallimo::run(argc, argv); }
