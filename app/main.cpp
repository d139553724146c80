/*
 * Program entry: passes theApp and the command line to AfxWinMain and returns its result as exit
 * code.
 */
#include "app/PelmontApp.h"

int main(int argc, char** argv) { return AfxWinMain(theApp, argc, argv); }
