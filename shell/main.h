// Start-up, window creation and the message loop.
#pragma once

#include "platform/pm.h"

// The program's main routine: startProgram, runMessageLoop, endProgram.
// argv[0] is the program file's full path.
int quarnixMain(int argc, char** argv);

// The main routine in its three stages, so that a test can run the loop a
// message at a time between start-up and teardown.
void startProgram(int argc, char** argv);   // steps up to posting UM_STARTUP
void runMessageLoop();                      // until WM_QUIT
int endProgram();                           // teardown; the exit code

// WM_CREATE: gives the view state its starting values, applies the font,
// builds the first layout and places the frame.
void createWindow(HWND hwnd);
