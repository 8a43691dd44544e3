// vantel-send [--] ID [PID]: hands a command id to a running console, as a command message
// from outside would.
#include <iostream>

#include "send/send.h"

int main(int argc, char** argv) { return vantel::send::RunSend(argc, argv, std::cout, std::cerr); }
