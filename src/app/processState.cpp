/*
 * Defines the one ProcessState record the threads share, starting from its members' defaults.
 */
#include "app/processState.h"

ProcessState process;
