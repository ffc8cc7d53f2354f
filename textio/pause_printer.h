// The pause between screens, and the printer connection of channel 6.
#pragma once

#include <string>

#include "textio/records.h"

namespace textio {

inline constexpr int printerChannelNumber = 6;

// The channel that a channel number names: the printer for a connected channel 6,
// the console otherwise.
Channel& channelNamed(int number);
bool printerConnected();
// Drops any printer connection without writing: a fresh start of the text layer.
void forgetPrinterConnection();

// Writes the pause text, reads one line from standard input and runs it as a
// command when it holds two bytes or more. From a file that has ended, ends the
// program with the failure report.
void pause();

// Points the channel number at the printer; writes nothing on the printer.
void connectPrinter(int number);
// Ends the channel's open line; for the printer also ends the connection.
void releaseChannel(int number);

// Runs a command line typed at a pause through the command interpreter.
void runCommand(const std::string& line);

}  // namespace textio
