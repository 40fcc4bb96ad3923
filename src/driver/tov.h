// The tool's entry point: start-up, the command line and the closing step.
#pragma once

int tov_main(int argc, char** argv);
